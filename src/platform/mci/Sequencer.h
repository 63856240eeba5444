#pragma once
// The sequencer device: a MIDI file read by our own reader, its events scheduled from the
// engine's callback straight into the process's FluidSynth synthesiser.

#include "SourceDevice.h"
#include "platform/mci/MidiChase.h"
#include "platform/mci/MidiFile.h"
#include "platform/mci/PeakLimiter.h"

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
    ChaseState chase; // Play: the channels as a play-through leaves them at fromFrame
};

// The render side; it counts its position in frames at the engine's rate. The synth's output
// is scaled by the song's gain and goes through a peak limiter, so it never clips.
class SequencerSource final : public CommandedSource<SequencerCommand, 8> {
public:
    using Command = SequencerCommand;

    SequencerSource(const MidiFile& file, fluid_synth_t* synth, int rate, float gain);

    int64_t frameOf(int64_t us) const;

    void mix(float* out, std::size_t frames, int deviceRate) noexcept override;
    bool busy() const noexcept override { return m_playing || m_ringing; }

private:
    static constexpr std::size_t kChunk = 256;

    void apply(const Command& command) noexcept;
    void send(const MidiEvent& event) noexcept;
    // Adds `frames` frames of the synth, scaled and limited, to `out`; returns their peak.
    float render(float* out, std::size_t frames) noexcept;

    const MidiFile& m_file;
    fluid_synth_t* const m_synth;
    const int m_rate;
    const float m_gain;

    // Render side only.
    bool m_playing = false;
    bool m_ringing = false; // stopped or ended, rendering until the synth is silent
    int64_t m_tailFrames = 0; // frames rendered since the stop or end
    int64_t m_cursor = 0;
    int64_t m_to = 0;
    std::size_t m_next = 0;
    PeakLimiter m_limiter;
    float m_left[kChunk];
    float m_right[kChunk];
    float m_block[2 * kChunk];
};

class SequencerDevice final : public SourceDevice {
public:
    // Reads and checks the file and makes sure a SoundFont is there. Null with `error` set.
    static std::unique_ptr<SequencerDevice> open(const std::string& path, Error& error);
    ~SequencerDevice() override;

    int32_t lengthMs() const override { return m_file.lengthMs(); }

private:
    SequencerDevice(MidiFile file, fluid_synth_t* synth, float gain);
    ReportingSource* makeSource(int deviceRate) override;
    bool postPlay(uint32_t serial, int32_t fromMs, int32_t toMs) override;
    bool postStop(uint32_t serial, int32_t atMs) override;

    MidiFile m_file;
    fluid_synth_t* m_synth;
    float m_gain; // the song's level to the loudness of a normalised recording
    std::unique_ptr<SequencerSource> m_source; // made and attached at the first play
    std::unique_ptr<SequencerCommand> m_command; // built here, copied into the ring
};

} // namespace mci
