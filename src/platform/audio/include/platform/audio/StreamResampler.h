#pragma once
// A fixed-rate stereo stream into the engine's mix: what the CD source and the "/M" wave source
// share. It pulls the stream's frames as it needs them, resamples them to the device rate (or
// copies them when the rates are equal, bit for bit) and adds them to the output.
//
// Made off the audio thread; restart(), mix() and pending() allocate nothing and take no lock.

#include "platform/audio/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio {

class StreamResampler {
public:
    StreamResampler(int inputRate, int outputRate);

    bool resamples() const noexcept { return m_resampler != nullptr; }
    // Input frames the filter needs beyond the one it sounds; 0 when copying.
    int64_t latency() const noexcept { return m_resampler ? m_resampler->inputLatency() : 0; }
    // Input frames taken from the stream that have not sounded yet.
    int64_t pending() const noexcept
    {
        const double inFilter = m_resampler ? m_resampler->delay() - double(m_flushed) : 0;
        return int64_t(m_held) + std::max<int64_t>(0, std::llround(inFilter));
    }

    // A new start: forgets what it holds and the filter's past.
    void restart() noexcept;

    // What mix() did: the frames it added, and whether the stream is over and its last frame
    // has sounded.
    struct Mixed {
        std::size_t frames = 0;
        bool drained = false;
    };
    // Adds up to `frames` output frames to `out` (interleaved stereo). `pull(dst, max)` copies
    // up to `max` frames of the stream into `dst` and returns how many, 0 when it has none now.
    // Once `over()` says the stream has no more, the filter's tail plays out with silence and
    // then it is drained. Fewer frames than asked means the stream ran dry or is drained.
    template <class Pull, class Over>
    Mixed mix(float* out, std::size_t frames, Over&& over, Pull&& pull) noexcept;

private:
    static constexpr std::size_t kChunk = 512;
    std::unique_ptr<Resampler> m_resampler; // null when the rates are equal
    std::size_t m_held = 0; // frames in m_in not yet taken
    int64_t m_flushed = 0; // silent frames fed after the stream's end
    float m_in[2 * kChunk];
    float m_out[2 * kChunk];
};

template <class Pull, class Over>
StreamResampler::Mixed StreamResampler::mix(
    float* out, std::size_t frames, Over&& over, Pull&& pull) noexcept
{
    Mixed result;
    std::size_t& done = result.frames;
    const auto tailDone = [this] { return !m_resampler || m_flushed >= latency(); };
    while (done < frames) {
        float* dst = out + 2 * done;
        if (!m_resampler) {
            // Only what this block plays, so nothing is held.
            const std::size_t n = pull(m_in, std::min(frames - done, kChunk));
            for (std::size_t i = 0; i < 2 * n; ++i)
                dst[i] += m_in[i];
            done += n;
            if (n == 0)
                break;
            continue;
        }
        if (m_held < kChunk)
            m_held += pull(m_in + 2 * m_held, kChunk - m_held);
        bool silence = false;
        if (m_held == 0) {
            if (!over() || tailDone())
                break;
            // The stream is over: silence pushes its last frames through the filter.
            const auto n = std::size_t(std::min<int64_t>(latency() - m_flushed, int64_t(kChunk)));
            std::fill(m_in, m_in + 2 * n, 0.0f);
            m_held = n;
            silence = true;
        }
        std::size_t taken = m_held, given = std::min(frames - done, kChunk);
        m_resampler->process(m_in, taken, m_out, given);
        for (std::size_t i = 0; i < 2 * given; ++i)
            dst[i] += m_out[i];
        done += given;
        // What the filter did not take stays for the next round.
        std::copy(m_in + 2 * taken, m_in + 2 * m_held, m_in);
        m_held -= taken;
        if (silence) {
            m_flushed += int64_t(taken);
            m_held = 0; // silence is made afresh each round
        }
        if (taken == 0 && given == 0)
            break;
    }
    result.drained = m_held == 0 && tailDone() && over();
    return result;
}

} // namespace audio
