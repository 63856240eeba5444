#include "platform/midi/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace midi {

// The gain for output frame t is the average, over the last `window` frames, of the held gain:
// the minimum of the wanted gains over [t, t + window - 1], recovering by the release. Every
// term of that average sees the peak at t, so the product with the delayed input stays at the
// ceiling, and the gain moves smoothly on both sides of it.

PeakLimiter::PeakLimiter(int rate)
    : m_window(std::size_t(std::max(1L, std::lround(kLookAheadS * rate))) + 1)
    , m_release(1.0 - std::exp(-1.0 / (kReleaseS * std::max(rate, 1))))
    , m_delayed(2 * (m_window - 1))
    , m_smooth(m_window)
    , m_queueGain(m_window)
    , m_queueAt(m_window)
{
    reset();
}

void PeakLimiter::reset() noexcept
{
    std::fill(m_delayed.begin(), m_delayed.end(), 0.0f);
    std::fill(m_smooth.begin(), m_smooth.end(), 1.0);
    m_pos = 0;
    m_queueHead = m_queueSize = 0;
    m_frame = 0;
    m_held = 1.0;
    m_sum = double(m_window);
    m_reduced = 0;
    m_lowestGain = 1.0f;
}

float PeakLimiter::takeLowestGain() noexcept
{
    const float lowest = m_lowestGain;
    m_lowestGain = 1.0f;
    return lowest;
}

float PeakLimiter::gainFor(float left, float right) const noexcept
{
    const float peak = std::max(std::fabs(left), std::fabs(right));
    return peak > kCeiling ? kCeiling / peak : 1.0f;
}

void PeakLimiter::process(float* stereo, std::size_t frames) noexcept
{
    const std::size_t w = m_window;
    const std::size_t d = w - 1;
    for (std::size_t i = 0; i < frames; ++i, ++m_frame) {
        float* x = stereo + 2 * i;

        // The minimum of the wanted gains over the last w input frames.
        const float want = gainFor(x[0], x[1]);
        while (m_queueSize > 0 && m_queueGain[(m_queueHead + m_queueSize - 1) % w] >= want)
            --m_queueSize;
        m_queueGain[(m_queueHead + m_queueSize) % w] = want;
        m_queueAt[(m_queueHead + m_queueSize) % w] = m_frame;
        ++m_queueSize;
        while (m_queueAt[m_queueHead] + w <= m_frame) {
            m_queueHead = (m_queueHead + 1) % w;
            --m_queueSize;
        }
        const float lowest = m_queueGain[m_queueHead];

        // In double: near 1 a float step of the release would round away and stall.
        double held = m_held + (1.0 - m_held) * m_release;
        if (held > 1.0 - 1e-5) // -0.0001 dB: from here on exactly the input again
            held = 1.0;
        m_held = held = std::min(held, double(lowest));

        // The average of the held gains over the last w frames.
        const std::size_t slot = m_frame % w;
        const double old = m_smooth[slot];
        m_reduced -= old < 1.0;
        m_reduced += held < 1.0;
        m_sum += held - old;
        m_smooth[slot] = held;
        if (m_reduced == 0)
            m_sum = double(w);
        const float gain = m_reduced == 0 ? 1.0f : float(m_sum / double(w));
        m_lowestGain = std::min(m_lowestGain, gain);

        // Out goes the frame that came in d frames ago.
        float* delayed = m_delayed.data() + 2 * m_pos;
        const float outL = delayed[0] * gain, outR = delayed[1] * gain;
        delayed[0] = x[0];
        delayed[1] = x[1];
        m_pos = (m_pos + 1) % d;
        x[0] = outL;
        x[1] = outR;
    }
}

} // namespace midi
