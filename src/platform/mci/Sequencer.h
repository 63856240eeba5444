#pragma once
// The sequencer device: a MIDI file read by our own reader, its events scheduled from the
// engine's callback straight into the process's FluidSynth synthesiser.

#include "platform/audio/Source.h"
#include "platform/mci/Device.h"
#include "platform/mci/MidiChase.h"
#include "platform/mci/MidiFile.h"
#include "platform/mci/SpscRing.h"

#include <atomic>
#include <memory>
#include <string>

typedef struct _fluid_synth_t fluid_synth_t;

namespace mci {

// The render side. Commands arrive through the ring; position and ends go back as atomics.
class SequencerSource final : public audio::Source {
public:
    struct Command {
        enum Kind : uint8_t { Play, Stop } kind = Stop;
        uint32_t serial = 0;
        int64_t fromFrame = 0; // Play: where to start; Stop: where to stand, or -1 to stay
        int64_t toFrame = 0; // Play: where to end
        std::size_t firstEvent = 0; // Play: the first event at or after fromFrame
        ChaseState chase; // Play: the channels as a play-through leaves them at fromFrame
    };

    SequencerSource(const MidiFile& file, fluid_synth_t* synth, int rate);

    bool post(const Command& command) { return m_commands.push(command); }
    int rate() const { return m_rate; }
    int64_t frameOf(int64_t us) const;

    int64_t positionFrame() const { return m_position.load(std::memory_order_acquire); }
    uint32_t appliedSerial() const { return m_applied.load(std::memory_order_acquire); }
    uint32_t endedSerial() const { return m_ended.load(std::memory_order_acquire); }

    void mix(float* out, std::size_t frames, int deviceRate) noexcept override;

private:
    static constexpr std::size_t kChunk = 256;

    void apply(const Command& command) noexcept;
    void send(const MidiEvent& event) noexcept;
    void render(float* out, std::size_t frames) noexcept;

    const MidiFile& m_file;
    fluid_synth_t* const m_synth;
    const int m_rate;
    SpscRing<Command, 8> m_commands;
    Command m_incoming; // popped into here: no large object on the callback's stack

    // Render side only.
    bool m_playing = false;
    uint32_t m_serial = 0;
    int64_t m_cursor = 0;
    int64_t m_to = 0;
    std::size_t m_next = 0;
    int64_t m_tailFrames = 0; // frames still rendered after a stop or end, for release tails
    float m_left[kChunk];
    float m_right[kChunk];

    std::atomic<int64_t> m_position { 0 };
    std::atomic<uint32_t> m_applied { 0 };
    std::atomic<uint32_t> m_ended { 0 };
};

class SequencerDevice final : public Device {
public:
    // Reads and checks the file and makes sure a SoundFont is there. Null with `error` set.
    static std::unique_ptr<SequencerDevice> open(const std::string& path, int& error);
    ~SequencerDevice() override;

    int32_t lengthMs() const override { return m_file.lengthMs(); }
    int32_t positionMs() const override;
    Mode mode() const override;
    int play(int32_t fromMs, int32_t toMs) override;
    int stop(int32_t atMs) override;
    int pause() override;
    int resume() override;
    bool takeEnded() override;

private:
    SequencerDevice(MidiFile file, fluid_synth_t* synth);
    int ensureSource();
    bool renderEnded() const;

    MidiFile m_file;
    fluid_synth_t* m_synth;
    std::unique_ptr<SequencerSource> m_source; // made and attached at the first play
    std::unique_ptr<SequencerSource::Command> m_command; // built here, copied into the ring
    uint32_t m_serial = 0;
    Mode m_mode = Mode::Stopped;
    int32_t m_requestedMs = 0; // where the last command put the position
    int32_t m_toMs = 0;
};

} // namespace mci
