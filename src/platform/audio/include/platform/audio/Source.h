#pragma once
// A sound the output engine mixes. mix() runs on the audio callback thread: it must not
// lock anything another thread holds, allocate, log or do I/O.

#include <cstddef>

namespace audio {

class Source {
public:
    virtual ~Source() = default;

    // Adds `frames` frames of interleaved stereo float (-1..1 full scale) at `deviceRate` Hz
    // into `out`. Called only while the source is attached to the engine.
    virtual void mix(float* out, std::size_t frames, int deviceRate) noexcept = 0;
};

} // namespace audio
