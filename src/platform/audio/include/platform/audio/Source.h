#pragma once
// A sound the output engine mixes. mix() and busy() run on the audio callback thread: they
// must not lock anything another thread holds, allocate, log or do I/O.

#include <cstddef>

namespace audio {

class Source {
public:
    virtual ~Source() = default;

    // Adds `frames` frames of interleaved stereo float (-1..1 full scale) at `deviceRate` Hz
    // into `out`. Called only while the source is attached to the engine.
    virtual void mix(float* out, std::size_t frames, int deviceRate) noexcept = 0;

    // Asked right after mix(): true while the source still has sound to give (playing,
    // or a tail ringing out), even if this block was silent. The engine closes its device
    // once no source has been busy for a while, so a source that cannot tell stays busy.
    virtual bool busy() const noexcept { return true; }
};

} // namespace audio
