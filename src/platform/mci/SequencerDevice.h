#pragma once
// The sequencer device: a MIDI file read by our own reader and played by the MIDI engine's
// sequencer from the output engine's callback, into the process's FluidSynth synthesiser.

#include "SourceDevice.h"
#include "platform/midi/MidiChase.h"
#include "platform/midi/MidiFile.h"
#include "platform/midi/Sequencer.h"

#include <memory>
#include <string>

typedef struct _fluid_synth_t fluid_synth_t;

namespace mci {

// What the UI side posts to SequencerSource.
struct SequencerCommand {
    enum Kind : uint8_t { Play, Stop } kind = Stop;
    uint32_t serial = 0;
    int64_t fromFrame = 0; // Play: where to start; Stop: where to stand, or -1 to stay
    int64_t toFrame = 0; // Play: where to end
    std::size_t firstEvent = 0; // Play: the first event at or after fromFrame
    midi::ChaseState chase; // Play: the channels as a play-through leaves them at fromFrame
};

// The render side: the sequencer, driven by the commands of the ring and reporting where it
// stands in frames at the engine's rate.
class SequencerSource final : public CommandedSource<SequencerCommand, 8> {
public:
    using Command = SequencerCommand;

    SequencerSource(const midi::MidiFile& file, fluid_synth_t* synth, int rate, float gain);

    int64_t frameOf(int64_t us) const { return m_sequencer.frameOf(us); }

    void mix(float* out, std::size_t frames, int deviceRate) noexcept override;
    bool busy() const noexcept override { return m_sequencer.busy(); }

private:
    void apply(const Command& command) noexcept;

    midi::Sequencer m_sequencer; // render side only
};

class SequencerDevice final : public SourceDevice {
public:
    // Reads and checks the file and makes sure a SoundFont is there. Null with `error` set.
    static std::unique_ptr<SequencerDevice> open(const std::string& path, Error& error);
    ~SequencerDevice() override;

    int32_t lengthMs() const override { return m_file.lengthMs(); }

private:
    SequencerDevice(midi::MidiFile file, fluid_synth_t* synth, float gain);
    ReportingSource* makeSource(int deviceRate) override;
    bool postPlay(uint32_t serial, int32_t fromMs, int32_t toMs) override;
    bool postStop(uint32_t serial, int32_t atMs) override;

    midi::MidiFile m_file;
    fluid_synth_t* m_synth;
    float m_gain; // the song's level to the loudness of a normalised recording
    std::unique_ptr<SequencerSource> m_source; // made and attached at the first play
    std::unique_ptr<SequencerCommand> m_command; // built here, copied into the ring
};

} // namespace mci
