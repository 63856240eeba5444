#pragma once
// The render side of MIDI playback: a MIDI file's events scheduled, frame by frame, straight
// into a FluidSynth synthesiser, whose output is scaled by the song's gain and goes through a
// peak limiter, so it never clips. It counts its position in frames at its own rate. Past the
// constructor, rate() and frameOf(), every member belongs to the render side: none locks,
// allocates or waits.

#include "platform/midi/MidiChase.h"
#include "platform/midi/MidiFile.h"
#include "platform/midi/PeakLimiter.h"

#include <cstddef>
#include <cstdint>

typedef struct _fluid_synth_t fluid_synth_t;

namespace midi {

class Sequencer {
public:
    // `file` and `synth` outlive the sequencer; `rate` is the synth's and the frames'.
    Sequencer(const MidiFile& file, fluid_synth_t* synth, int rate, float gain);

    int rate() const { return m_rate; }
    int64_t frameOf(int64_t us) const;

    // Plays from `fromFrame` to `toFrame`: a fresh synthesiser state, then `chase` (what a
    // play-through leaves at events()[firstEvent], the first event at or after fromFrame).
    void play(int64_t fromFrame, int64_t toFrame, std::size_t firstEvent,
        const ChaseState& chase) noexcept;
    // Stops the notes and lets the effects ring out; stands at `atFrame` when >= 0.
    void stop(int64_t atFrame) noexcept;

    // Adds `frames` interleaved stereo frames to `out`. True when the play reached its end
    // within them (the released notes ring on after it).
    bool render(float* out, std::size_t frames) noexcept;

    int64_t position() const noexcept { return m_cursor; }
    // Playing, or ringing out until the synth is silent.
    bool busy() const noexcept { return m_playing || m_ringing; }
    // The limiter's lowest gain since the last call (see PeakLimiter::takeLowestGain()).
    float takeLowestLimiterGain() noexcept { return m_limiter.takeLowestGain(); }

private:
    static constexpr std::size_t kChunk = 256;

    void send(const MidiEvent& event) noexcept;
    void replay(int channel, const ChaseState::Channel& state) noexcept;
    void ringOut() noexcept;
    // Adds `frames` frames of the synth, scaled and limited, to `out`; returns their peak.
    float renderChunk(float* out, std::size_t frames) noexcept;

    const MidiFile& m_file;
    fluid_synth_t* const m_synth;
    const int m_rate;
    const float m_gain;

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

} // namespace midi
