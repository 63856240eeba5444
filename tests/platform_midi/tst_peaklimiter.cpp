// The synth's output limiter: exact identity below its ceiling, never above it, and a gain
// that moves smoothly and comes back.

#include "platform/midi/PeakLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using midi::PeakLimiter;

namespace {

constexpr int kRate = 44100;

// Runs `in` (interleaved stereo) through a limiter in blocks of varying size, as the
// engine's periods and the sequencer's chunks cut it.
std::vector<float> limit(const std::vector<float>& in, int rate = kRate)
{
    PeakLimiter limiter(rate);
    std::vector<float> out = in;
    const std::size_t frames = in.size() / 2;
    std::mt19937 gen(3);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min<std::size_t>(frames - done, 1 + gen() % 300);
        limiter.process(out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

std::vector<float> make(double seconds, const std::function<double(double, int)>& f)
{
    const std::size_t frames = std::size_t(seconds * kRate);
    std::vector<float> s(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            s[2 * i + std::size_t(c)] = float(f(double(i) / kRate, c));
    return s;
}

} // namespace

TEST(PeakLimiter, BelowTheCeilingTheOutputIsTheInputDelayed)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> level(-PeakLimiter::kCeiling, PeakLimiter::kCeiling);
    std::vector<float> in(2 * 20000);
    for (float& v : in)
        v = level(gen);
    in[1000] = PeakLimiter::kCeiling; // at the ceiling exactly is still below it
    for (const int rate : { 22050, 44100, 48000, 96000 }) {
        SCOPED_TRACE(rate);
        const std::vector<float> out = limit(in, rate);
        const std::size_t d = PeakLimiter(rate).delay();
        EXPECT_NEAR(double(d) / rate, PeakLimiter::kLookAheadS, 1.0 / rate);
        for (std::size_t i = 0; i < 2 * d; ++i)
            ASSERT_EQ(out[i], 0.0f);
        for (std::size_t i = 2 * d; i < in.size(); ++i)
            ASSERT_EQ(out[i], in[i - 2 * d]) << "at " << i;
    }
}

TEST(PeakLimiter, NothingPassesTheCeilingAndTheGainMovesSmoothly)
{
    struct Case {
        const char* name;
        std::function<double(double, int)> signal;
    } cases[] = {
        { "sine at +12 dBFS", [](double t, int) { return 4.0 * std::sin(2 * M_PI * 440 * t); } },
        { "one-sample spikes over a quiet tone",
            [](double t, int c) {
                const long i = std::lround(t * kRate);
                return (i % 4410 == 0 ? 20.0 : 0.0) + 0.2 * std::sin(2 * M_PI * 220 * t + c);
            } },
        { "a burst that starts at full loudness",
            [](double t, int) {
                return t > 0.3 && t < 0.6 ? (std::sin(2 * M_PI * 100 * t) > 0 ? 3.0 : -3.0) : 0.1;
            } },
        { "one channel loud, the other quiet",
            [](double t, int c) { return (c ? 0.05 : 2.5) * std::sin(2 * M_PI * 1000 * t); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> in = make(1.0, c.signal);
        const std::vector<float> out = limit(in);
        const std::size_t d = PeakLimiter(kRate).delay();
        double peak = 0, worstStep = 0, previousGain = -1;
        std::size_t previousFrame = 0;
        for (std::size_t f = d; f < in.size() / 2; ++f) {
            for (int ch = 0; ch < 2; ++ch)
                peak = std::max(peak, double(std::fabs(out[2 * f + std::size_t(ch)])));
            // The gain, where the input is loud enough to read it from.
            const std::size_t from = 2 * (f - d);
            const std::size_t ch = std::fabs(in[from]) >= std::fabs(in[from + 1]) ? 0 : 1;
            if (std::fabs(in[from + ch]) > 0.05) {
                const double gain = out[2 * f + ch] / double(in[from + ch]);
                ASSERT_LE(gain, 1.0 + 1e-6);
                if (previousGain >= 0)
                    worstStep = std::max(
                        worstStep, std::fabs(gain - previousGain) / double(f - previousFrame));
                previousGain = gain;
                previousFrame = f;
            }
        }
        EXPECT_LE(peak, PeakLimiter::kCeiling * (1 + 1e-6));
        // Between frames the gain moves by at most its whole range spread over the look-ahead.
        EXPECT_LE(worstStep, 2.0 / double(d)) << "worst step " << worstStep;
    }
}

TEST(PeakLimiter, AfterALoudPassageTheGainReturnsToExactlyOne)
{
    // Loud for 0.2 s, then quiet: about a second later the output is the input again.
    const std::vector<float> in = make(
        2.0, [](double t, int) { return (t < 0.2 ? 5.0 : 0.3) * std::sin(2 * M_PI * 330 * t); });
    const std::vector<float> out = limit(in);
    const std::size_t d = PeakLimiter(kRate).delay();
    const std::size_t settled = std::size_t(1.3 * kRate);
    for (std::size_t i = 2 * settled; i < out.size(); ++i)
        ASSERT_EQ(out[i], in[i - 2 * d]) << "at " << i;
}
