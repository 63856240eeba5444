// The song level's own loudness pieces (K-weighting, gated 400 ms blocks) against the
// standard meter, on tones across the spectrum and on a gate that has to drop quiet parts.

#include "platform/midi/Loudness.h"

#include <ebur128.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 44100;

// One tone per stretch (hz 0 is silence), stereo, at the given peak amplitudes.
struct Stretch {
    double hz;
    double amplitude;
    double seconds;
};

std::vector<float> tones(std::initializer_list<Stretch> stretches)
{
    std::vector<float> s;
    for (const Stretch& t : stretches) {
        const std::size_t frames = std::size_t(t.seconds * kRate);
        for (std::size_t i = 0; i < frames; ++i) {
            const float v
                = float(t.amplitude * std::sin(2 * std::numbers::pi * t.hz * double(i) / kRate));
            s.insert(s.end(), { v, v });
        }
    }
    return s;
}

double standard(const std::vector<float>& stereo)
{
    ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_I);
    ebur128_add_frames_float(st, stereo.data(), stereo.size() / 2);
    double lufs = 0;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

// Blocks of 400 ms every 100 ms, as BS.1770 takes them.
double ours(const std::vector<float>& stereo)
{
    midi::KWeighting weighting(kRate);
    const std::size_t step = kRate / 10;
    std::vector<double> steps;
    double sum = 0;
    for (std::size_t f = 0; f < stereo.size() / 2; ++f) {
        sum += weighting.process(stereo[2 * f], stereo[2 * f + 1]);
        if ((f + 1) % step == 0) {
            steps.push_back(sum / double(step));
            sum = 0;
        }
    }
    std::vector<double> blocks;
    for (std::size_t b = 0; b + 4 <= steps.size(); ++b)
        blocks.push_back((steps[b] + steps[b + 1] + steps[b + 2] + steps[b + 3]) / 4);
    return midi::gatedLoudness(blocks);
}

} // namespace

TEST(Loudness, AgreesWithTheStandardMeter)
{
    const struct Case {
        const char* name;
        std::vector<float> signal;
    } cases[] = {
        { "1 kHz", tones({ { 1000, 0.1, 3 } }) },
        { "low, where the high-pass cuts", tones({ { 40, 0.5, 3 } }) },
        { "high, on the shelf", tones({ { 8000, 0.05, 3 } }) },
        { "a quiet passage the relative gate drops",
            tones({ { 440, 0.3, 2 }, { 440, 0.01, 4 }, { 2000, 0.2, 2 } }) },
        { "silence between, under the absolute gate",
            tones({ { 0, 0, 2 }, { 300, 0.2, 2 }, { 0, 0, 3 } }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ours(c.signal), standard(c.signal), 0.1);
    }
    EXPECT_LT(midi::gatedLoudness({}), -100);
    EXPECT_LT(midi::gatedLoudness(std::vector<double>(10, 1e-9)), -100); // all under -70 LUFS
}
