#pragma once
// Float stereo to the device's own sample format. Audio thread: no allocation, no locks.

#include <cstddef>
#include <cstdint>

namespace audio {

// True for the SDL_AudioFormat values convertStereo() writes: 8-bit signed and unsigned,
// 16-bit signed and unsigned, 32-bit signed and float, in either byte order.
bool sampleFormatSupported(uint16_t sdlFormat) noexcept;

// Writes `frames` frames of interleaved stereo float (clipped to -1..1) as `channels`
// channels of `sdlFormat` (mono gets the average, further channels silence) and returns
// the end of what it wrote. Full scale is 32768 for 16 bits, so s16 input round-trips.
uint8_t* convertStereo(
    const float* in, std::size_t frames, int channels, uint16_t sdlFormat, uint8_t* out) noexcept;

} // namespace audio
