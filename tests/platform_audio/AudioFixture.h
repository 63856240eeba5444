#pragma once
// Generated sounds and a device-free render loop for the mixer tests and benchmarks.

#include "platform/audio/Engine.h"
#include "platform/audio/StaticBuffer.h"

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

// One channel (0 left, 1 right) of interleaved stereo.
inline std::vector<float> channel(
    const std::vector<float>& stereo, int c, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    std::vector<float> out;
    for (std::size_t i = from; i < std::min(to, stereo.size() / 2); ++i)
        out.push_back(stereo[2 * i + std::size_t(c)]);
    return out;
}

inline double rms(const std::vector<float>& x)
{
    double s = 0;
    for (float v : x)
        s += double(v) * v;
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

// Frequency from rising zero crossings, interpolated between samples.
inline double frequencyOf(const std::vector<float>& x, int rate)
{
    double first = -1, last = -1;
    int count = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = t;
            else
                ++count;
            last = t;
        }
    }
    return count > 0 ? count * rate / (last - first) : 0;
}

// THD+N in dB of a sine at `hz`: the residual after a least-squares fit of the sine.
inline double thdPlusNoise(const std::vector<float>& x, double hz, int rate)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0, xo = 0, so = 0, co = 0, oo = double(x.size());
    const double w = 2 * std::numbers::pi * hz / rate;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double s = std::sin(w * double(i)), c = std::cos(w * double(i));
        ss += s * s, sc += s * c, cc += c * c, so += s, co += c;
        xs += x[i] * s, xc += x[i] * c, xo += x[i];
    }
    // Solve the 3x3 normal equations for a*sin + b*cos + d (Cramer's rule).
    const double m[3][3] = { { ss, sc, so }, { sc, cc, co }, { so, co, oo } };
    const double v[3] = { xs, xc, xo };
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
            - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
            + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    double coef[3];
    for (int k = 0; k < 3; ++k) {
        double t[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t[i][j] = j == k ? v[i] : m[i][j];
        coef[k] = det(t) / d;
    }
    double sig = 0, res = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double fit
            = coef[0] * std::sin(w * double(i)) + coef[1] * std::cos(w * double(i)) + coef[2];
        sig += fit * fit;
        res += (x[i] - fit) * (x[i] - fit);
    }
    return 10 * std::log10(res / sig);
}

} // namespace audiotest
