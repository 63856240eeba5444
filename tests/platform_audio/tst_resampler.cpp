// The resampler on its own and the stream helper the CD and wave sources share.

#include "platform/audio/Resampler.h"
#include "platform/audio/StreamResampler.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using audio::Resampler;
using audio::StreamResampler;

namespace {

// Stereo: a tone on the left, the same inverted on the right, plus `extra` Hz at a quarter of
// full scale on both when not 0.
std::vector<float> tone(double rate, double hz, std::size_t frames, double extra = 0)
{
    std::vector<float> x(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double e = extra > 0 ? 0.25 * std::sin(2 * std::numbers::pi * extra * t) : 0;
        x[2 * i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * t) + e);
        x[2 * i + 1] = float(-0.5 * std::sin(2 * std::numbers::pi * hz * t) + e);
    }
    return x;
}

// Runs all of `in` through `r` in blocks of 512 output frames.
std::vector<float> resample(Resampler& r, const std::vector<float>& in)
{
    std::vector<float> out;
    std::vector<float> block(2 * 512);
    std::size_t read = 0;
    for (;;) {
        std::size_t inFrames = in.size() / 2 - read, outFrames = 512;
        r.process(in.data() + 2 * read, inFrames, block.data(), outFrames);
        read += inFrames;
        out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(2 * outFrames));
        if (outFrames == 0)
            return out;
    }
}

double db(double ratio) { return 20 * std::log10(ratio); }

} // namespace

// A tone just below the band's edge keeps its level and comes out clean, up or down, at every
// rate the program meets; what lies above the output's band does not fold into it.
TEST(Resampler, KeepsTheBandUpToItsEdge)
{
    struct Case {
        double in, out, hz;
        double extra; // a tone above the output's band, to be removed
    };
    const Case cases[] = {
        { 48000, 44100, 19400, 0 },
        { 96000, 44100, 19400, 30000 },
        { 66150, 44100, 19400, 27000 }, // a 44.1 kHz sound played at 1.5 times its rate
        { 8000, 44100, 3500, 0 },
        { 11025, 44100, 4800, 0 },
        { 22050, 48000, 9700, 0 },
        { 44100, 48000, 19400, 0 }, // a CD on a 48 kHz device
        { 100, 44100, 40, 0 },
        { 100000, 8000, 3500, 20000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " Hz to " << c.out << " Hz, " << c.hz << " Hz");
        Resampler r(2, Resampler::maxRatio(100000, 8000));
        r.setRates(c.in, c.out);
        const auto frames = std::size_t(std::max(c.in, 2000.0));
        const std::vector<float> out = resample(r, tone(c.in, c.hz, frames, c.extra));
        // The middle third, clear of the start and the end.
        const std::size_t from = out.size() / 6, to = out.size() / 3;
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<float> x = testsupport::channel(out, ch, from, to);
            if (c.extra > 0) {
                // The extra tone is common to both channels: the difference leaves the tone.
                const std::vector<float> other = testsupport::channel(out, 1 - ch, from, to);
                for (std::size_t i = 0; i < x.size(); ++i)
                    x[i] = (x[i] - other[i]) / 2;
            }
            EXPECT_NEAR(db(testsupport::rms(x) / (0.5 / std::sqrt(2.0))), 0.0, 0.02)
                << "channel " << ch;
            EXPECT_LT(testsupport::thdPlusNoise(x, c.hz, int(c.out)), -90.0) << "channel " << ch;
        }
        if (c.extra > 0) {
            // Nothing of the extra tone is left in the sum either.
            std::vector<float> sum(to - from);
            for (std::size_t i = from; i < to; ++i)
                sum[i - from] = out[2 * i] + out[2 * i + 1];
            EXPECT_LT(db(testsupport::rms(sum) / 0.25), -90.0);
        }
    }
}

// The ratio may change between any two blocks over the whole range without a click: the
// steepest step stays that of the highest tone it passes through.
TEST(Resampler, FollowsRateChangesOverTheWholeRange)
{
    const double device = 44100, cycles = 220.0 / device; // of the tone per input frame
    std::vector<float> in(2 * 400000);
    for (std::size_t i = 0; i < in.size() / 2; ++i)
        in[2 * i] = in[2 * i + 1]
            = float(0.5 * std::sin(2 * std::numbers::pi * cycles * double(i)));
    Resampler r(2, Resampler::maxRatio(100000, device));
    std::vector<float> out;
    std::vector<float> block(2 * 32);
    std::size_t read = 0;
    double rate = 100, factor = 1.02;
    while (read + 20000 < in.size() / 2) {
        r.setRates(rate, device);
        std::size_t inFrames = in.size() / 2 - read, outFrames = 32;
        r.process(in.data() + 2 * read, inFrames, block.data(), outFrames);
        read += inFrames;
        out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(2 * outFrames));
        rate *= factor;
        if (rate > 100000)
            factor = 1 / factor, rate = 100000;
        if (rate < 100 && factor < 1)
            break;
    }
    ASSERT_GT(out.size() / 2, 20000u);
    const double highest = cycles * 100000; // Hz at the top of the sweep
    const double limit = 0.5 * 2 * std::numbers::pi * highest / device * 1.05;
    for (std::size_t i = 2; i < out.size(); ++i) {
        ASSERT_LE(std::fabs(out[i] - out[i - 2]), limit) << "frame " << i / 2;
        ASSERT_LE(std::fabs(out[i]), 0.5 * 1.01) << "frame " << i / 2;
    }
}

// Equal rates copy bit for bit; other rates put each input frame where its time falls, say
// where the play stands through pending(), and play the filter's tail out once the stream is
// over.
TEST(StreamResampler, CopiesOrResamplesAndPlaysTheTailOut)
{
    const std::size_t frames = 30000, click = 20000;
    std::vector<float> in(2 * frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i)
        in[2 * i] = in[2 * i + 1] = float((int(i * 7919) % 2001) - 1000) / 4000.0f;
    in[2 * (frames - 1)] = in[2 * (frames - 1) + 1] = 0.9f; // the very last frame
    for (const int outRate : { 48000, 44100, 22050 }) {
        SCOPED_TRACE(outRate);
        StreamResampler s(48000, outRate);
        EXPECT_EQ(s.resamples(), outRate != 48000);
        std::size_t fed = 0;
        const auto pull = [&](float* dst, std::size_t n) {
            n = std::min(n, frames - fed);
            std::copy(in.begin() + std::ptrdiff_t(2 * fed),
                in.begin() + std::ptrdiff_t(2 * (fed + n)), dst);
            fed += n;
            return n;
        };
        std::vector<float> out;
        bool drained = false;
        int64_t soundingAtClick = -1;
        while (!drained && out.size() < 4 * frames) {
            std::vector<float> block(2 * 512, 0.0f);
            const auto mixed = s.mix(
                block.data(), 512, [&] { return fed == frames; }, pull);
            out.insert(out.begin() + std::ptrdiff_t(out.size()), block.begin(),
                block.begin() + std::ptrdiff_t(2 * mixed.frames));
            drained = mixed.drained;
            const double outTime = double(click) * outRate / 48000;
            if (soundingAtClick < 0 && double(out.size() / 2) >= outTime)
                soundingAtClick = int64_t(fed) - s.pending()
                    - std::llround((double(out.size() / 2) - outTime) * 48000 / outRate);
        }
        ASSERT_TRUE(drained);
        if (outRate == 48000) {
            ASSERT_EQ(out.size(), in.size());
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ(out[i], in[i]) << "sample " << i;
            continue;
        }
        // All of it, the last frame included, and nothing more than its tail.
        const double expected = double(frames) * outRate / 48000;
        EXPECT_NEAR(double(out.size() / 2), expected, 2.0);
        float peak = 0;
        for (std::size_t i = out.size() / 2 - 8; i < out.size() / 2; ++i)
            peak = std::max(peak, std::fabs(out[2 * i]));
        EXPECT_GT(peak, 0.3f);
        // The position it reports is the frame sounding, within a frame.
        EXPECT_NEAR(double(soundingAtClick), double(click), 1.5);
        // A restart forgets everything: silence in, silence out.
        s.restart();
        EXPECT_EQ(s.pending(), 0);
        std::vector<float> quiet(2 * 512, 0.0f);
        const auto none = [](float* dst, std::size_t n) {
            std::fill(dst, dst + 2 * n, 0.0f);
            return n;
        };
        s.mix(
            quiet.data(), 512, [] { return false; }, none);
        for (float v : quiet)
            ASSERT_EQ(v, 0.0f);
    }
}
