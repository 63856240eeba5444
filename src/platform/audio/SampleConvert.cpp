/*
 * Turns interleaved stereo floats into the sample format and channel count the audio device was
 * opened with. Engine::openDevice asks sampleFormatSupported first and gives up a device whose
 * format is refused, so convertStereo can count on a format from that list. Native 16-bit stereo
 * has a tight loop of its own; other layouts go sample by sample through writeSample and its
 * helpers. No state is kept between calls.
 */
#include "platform/audio/SampleConvert.h"

#include <SDL_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

    // Rounds to the nearest step of a signed integer sample of `bits` bits.
    inline int32_t toInt(float v, int bits) noexcept
    {
        // Double holds every 32-bit step exactly, where float would round 2147483647 up. For 16
        // bits, 1.0 scales to 32768 and is clamped to 32767, while -1.0 gives -32768.
        const double scale = double(int64_t(1) << (bits - 1));
        const double x = std::nearbyint(double(v) * scale);
        return int32_t(std::clamp(x, -scale, scale - 1.0));
    }

    inline void putBytes(uint8_t* out, uint32_t word, int bytes, bool bigEndian) noexcept
    {
        for (int i = 0; i < bytes; ++i) {
            // Shifting the value makes the result independent of the host's byte order: 0x1234
            // goes out as 34 12, or as 12 34 when bigEndian is set.
            const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            out[i] = uint8_t(word >> shift);
        }
    }

    inline void writeSample(float v, uint16_t fmt, uint8_t* out) noexcept
    {
        const int bits = SDL_AUDIO_BITSIZE(fmt);
        const bool big = SDL_AUDIO_ISBIGENDIAN(fmt);
        uint32_t word;
        if (SDL_AUDIO_ISFLOAT(fmt)) {
            const float f = std::clamp(v, -1.0f, 1.0f);
            std::memcpy(&word, &f, 4);
        } else {
            const int32_t s = toInt(v, bits);
            // Flipping the top bit moves zero to the unsigned midpoint, 0x80 for 8 bits. Sign bits
            // above the sample's width are dropped by putBytes.
            word = SDL_AUDIO_ISSIGNED(fmt) ? uint32_t(s) : uint32_t(s) ^ (1u << (bits - 1));
        }
        putBytes(out, word, bits / 8, big);
    }

} // namespace

bool sampleFormatSupported(uint16_t f) noexcept
{
    switch (f) {
    case AUDIO_U8:
    case AUDIO_S8:
    case AUDIO_U16LSB:
    case AUDIO_U16MSB:
    case AUDIO_S16LSB:
    case AUDIO_S16MSB:
    case AUDIO_S32LSB:
    case AUDIO_S32MSB:
    case AUDIO_F32LSB:
    case AUDIO_F32MSB:
        return true;
    default:
        return false;
    }
}

uint8_t* convertStereo(
    const float* in, std::size_t frames, int channels, uint16_t sdlFormat, uint8_t* out) noexcept
{
    const int bytes = SDL_AUDIO_BITSIZE(sdlFormat) / 8;
    if (sdlFormat == AUDIO_S16SYS && channels == 2) {
        // The usual case, kept to a loop the compiler vectorises. Adding and taking away 1.5
        // x 2^23 rounds to the nearest integer, ties to even, as nearbyint does for values
        // this small, without a library call per sample.
        constexpr float kRound = 12582912.0f;
        auto* dst = reinterpret_cast<int16_t*>(out);
        for (std::size_t i = 0; i < frames * 2; ++i) {
            const float x = std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
            dst[i] = int16_t((x + kRound) - kRound);
        }
        return out + frames * 2 * 2;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const float l = in[2 * i];
        const float r = in[2 * i + 1];
        if (channels == 1) {
            writeSample(0.5f * (l + r), sdlFormat, out);
            out += bytes;
            continue;
        }
        writeSample(l, sdlFormat, out);
        writeSample(r, sdlFormat, out + bytes);
        out += 2 * bytes;
        for (int c = 2; c < channels; ++c) {
            // Not a plain memset to zero, since silence in an unsigned format is the midpoint.
            writeSample(0.0f, sdlFormat, out);
            out += bytes;
        }
    }
    // One past the last byte written, where Engine::fill puts its next block.
    return out;
}

} // namespace audio
