#pragma once
// A look-ahead peak limiter for the synthesiser's float output: the output is the input
// delayed by the look-ahead, times a gain that never lets a sample pass the ceiling. The gain
// falls smoothly across the look-ahead before a peak arrives and recovers with an exponential
// release; while the input stays at or below the ceiling the gain is exactly 1, so the output
// is the input, delayed. Memory is sized at construction; process() neither allocates nor
// locks, so it runs on the audio thread.

#include <cstddef>
#include <vector>

namespace midi {

class PeakLimiter {
public:
    static constexpr float kCeiling = 0.891251f; // -1 dBFS
    static constexpr double kLookAheadS = 0.0015;
    static constexpr double kReleaseS = 0.08; // time constant of the gain's recovery

    explicit PeakLimiter(int rate);

    // Frames the output lags the input.
    std::size_t delay() const { return m_window - 1; }

    // Limits `frames` interleaved stereo frames in place.
    void process(float* stereo, std::size_t frames) noexcept;
    // Forgets the delayed signal and any gain reduction, as after silence.
    void reset() noexcept;
    // The lowest gain applied since the last call (1 when none was below 1), then starts
    // again: how hard the limiter worked over a stretch. Same thread as process().
    float takeLowestGain() noexcept;

private:
    float gainFor(float left, float right) const noexcept;

    const std::size_t m_window; // look-ahead frames + 1
    const double m_release; // per-frame recovery coefficient

    std::vector<float> m_delayed; // stereo ring of the last m_window - 1 input frames
    std::vector<double> m_smooth; // ring of the last m_window held gains, for the average
    std::size_t m_pos = 0;

    // The minimum of the wanted gains over the look-ahead, as a monotonic queue in a ring.
    std::vector<float> m_queueGain;
    std::vector<std::size_t> m_queueAt;
    std::size_t m_queueHead = 0, m_queueSize = 0;

    std::size_t m_frame = 0; // frames seen
    double m_held = 1.0; // the gain after the release
    double m_sum = 0; // sum of m_smooth
    std::size_t m_reduced = 0; // entries of m_smooth below 1
    float m_lowestGain = 1.0f; // since the last takeLowestGain()
};

} // namespace midi
