#pragma once
// What tests hear in rendered sound: level, pitch, distortion and where a sound starts.
// Samples are floats in any unit; stereo is interleaved left, right.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace testsupport {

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

// The largest magnitude on either channel over frames [fromFrame, toFrame) of stereo.
inline double peak(const std::vector<float>& s, std::size_t fromFrame, std::size_t toFrame)
{
    double p = 0;
    for (std::size_t i = 2 * fromFrame; i < std::min(s.size(), 2 * toFrame); ++i)
        p = std::max(p, double(std::fabs(s[i])));
    return p;
}

// First frame at or after `fromFrame` whose level passes `threshold`; SIZE_MAX when none.
inline std::size_t onset(
    const std::vector<float>& s, std::size_t fromFrame, double threshold = 0.01)
{
    for (std::size_t f = fromFrame; 2 * f + 1 < s.size(); ++f) {
        if (std::fabs(s[2 * f]) > threshold || std::fabs(s[2 * f + 1]) > threshold)
            return f;
    }
    return SIZE_MAX;
}

} // namespace testsupport
