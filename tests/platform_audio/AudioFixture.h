#pragma once
// Generated sounds and a device-free render loop for the mixer tests and benchmarks.

#include "platform/audio/Engine.h"
#include "platform/audio/StaticBuffer.h"
#include "support/Signal.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace audiotest {

inline audio::WaveFormat pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    return audio::WaveFormat { 1, channels, rate, uint16_t(channels * bits / 8), bits };
}

// A filled buffer, or null when creation or the fill fails.
inline std::unique_ptr<audio::StaticBuffer> makeBuffer(
    const audio::WaveFormat& format, const std::vector<uint8_t>& bytes)
{
    auto buffer = audio::StaticBuffer::create(format, bytes.size());
    if (!buffer)
        return nullptr;
    audio::StaticBuffer::Regions r;
    if (!buffer->lock(0, bytes.size(), r))
        return nullptr;
    std::memcpy(r.first, bytes.data(), r.firstSize);
    if (!buffer->unlock(r))
        return nullptr;
    return buffer;
}

inline void putS16(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

// Interleaved 16-bit stereo from per-frame left/right values.
template <class F> std::vector<uint8_t> stereo16(std::size_t frames, F sampleAt)
{
    std::vector<uint8_t> out;
    out.reserve(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto [l, r] = sampleAt(i);
        putS16(out, l);
        putS16(out, r);
    }
    return out;
}

// A sine of `hz` at `rate`, amplitude `amp` of full scale, on both channels.
inline std::vector<uint8_t> sine16(std::size_t frames, double hz, uint32_t rate, double amp)
{
    return stereo16(frames, [&](std::size_t i) {
        const int v = int(
            std::lround(amp * 32767.0 * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
        return std::pair { v, v };
    });
}

// Renders `frames` frames through the engine's mixer in blocks of `block`.
inline std::vector<float> renderFrames(std::size_t frames, int deviceRate, std::size_t block = 512)
{
    std::vector<float> out(frames * 2);
    for (std::size_t done = 0; done < frames; done += block) {
        const std::size_t n = std::min(block, frames - done);
        audio::Engine::instance().render(
            std::span<float>(out.data() + 2 * done, n * 2), deviceRate);
    }
    return out;
}

using testsupport::channel;
using testsupport::frequencyOf;
using testsupport::rms;
using testsupport::thdPlusNoise;

} // namespace audiotest
