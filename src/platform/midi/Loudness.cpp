/*
 * Measures loudness as in BS.1770: a two-stage filter weights stereo samples, and gated averaging
 * turns block powers into one figure in LUFS. The filter carries its state from sample to sample,
 * so process() must get them in order, with reset() before unrelated sound. Averages are taken
 * over linear power and converted to decibels afterwards.
 */
#include "platform/midi/Loudness.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace midi {

namespace {

    constexpr double kAbsoluteGate = -70.0;
    constexpr double kRelativeGate = -10.0;
    // Stands for zero power, which has no finite logarithm; it lies below both gates, so silent
    // blocks drop out.
    constexpr double kSilenceLufs = -1000.0;

} // namespace

// The filters' analogue prototypes, matched at any rate; at 48 kHz they give the coefficients
// tabled in BS.1770.
KWeighting::KWeighting(int rate)
{
    const double fs = rate > 0 ? double(rate) : 48000.0;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(std::numbers::pi * f0 / fs);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        // Dividing by a0 here lets process() run its recurrence without a leading coefficient.
        m_shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
            (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(std::numbers::pi * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        // The feed-forward terms 1, -2, 1 add up to zero, so a constant offset dies away.
        m_highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
}

void KWeighting::reset() noexcept
{
    for (auto& channel : m_state)
        for (double& v : channel)
            v = 0;
}

double KWeighting::process(float left, float right) noexcept
{
    const float in[2] = { left, right };
    double power = 0;
    for (int c = 0; c < 2; ++c) {
        double* s = m_state[c];
        // Direct form II per stage: s[0], s[1] the shelf's, s[2], s[3] the high-pass's.
        const double w = in[c] - m_shelf.a1 * s[0] - m_shelf.a2 * s[1];
        const double y = m_shelf.b0 * w + m_shelf.b1 * s[0] + m_shelf.b2 * s[1];
        // The older value moves on before s[0] is overwritten; swapped, both delays would hold w.
        s[1] = s[0];
        s[0] = w;
        const double w2 = y - m_highPass.a1 * s[2] - m_highPass.a2 * s[3];
        const double z = m_highPass.b0 * w2 + m_highPass.b1 * s[2] + m_highPass.b2 * s[3];
        s[3] = s[2];
        s[2] = w2;
        power += z * z;
    }
    return power;
}

double lufsOf(double power) { return power > 0 ? -0.691 + 10.0 * std::log10(power) : kSilenceLufs; }

double gatedLoudness(std::span<const double> blockPower)
{
    auto meanAbove = [&](double gate) {
        double sum = 0;
        int n = 0;
        for (const double p : blockPower) {
            if (lufsOf(p) > gate) {
                sum += p;
                ++n;
            }
        }
        return n > 0 ? sum / n : 0.0;
    };
    const double ungated = meanAbove(kAbsoluteGate);
    // Reached for an empty span too, and when no block is louder than the absolute gate.
    if (ungated <= 0)
        return kSilenceLufs;
    // Blocks at -20 and -40 LUFS average to about -23, so the gate is -33: the second drops out
    // and the result is -20.
    return lufsOf(meanAbove(std::max(kAbsoluteGate, lufsOf(ungated) + kRelativeGate)));
}

} // namespace midi
