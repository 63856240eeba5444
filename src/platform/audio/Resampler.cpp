#include "platform/audio/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace audio {

namespace {

    // The kernel: half-length in lower-rate frames, Kaiser shape and table resolution. 30 taps
    // each side with beta 9 give the band described in the header (the bench shows what they
    // leave: 96 dB below the signal up to 20 kHz); 1024 points per frame keep the table's own
    // interpolation error near -110 dB.
    constexpr int kHalf = 30;
    constexpr double kBeta = 9.0;
    constexpr int kPhaseBits = 10;
    constexpr int kPhases = 1 << kPhaseBits;
    // The history holds four times this beyond what the taps need, and is moved down when
    // less than this is left: rarely, whatever the caller's block.
    constexpr std::size_t kChunk = 1024;

    double bessel0(double x)
    {
        double sum = 1, term = 1;
        for (int k = 1; k < 64; ++k) {
            term *= (x / (2 * k)) * (x / (2 * k));
            sum += term;
            if (term < 1e-18 * sum)
                break;
        }
        return sum;
    }

    // Taps of one row: the kernel's whole frames, and some past its end (zeros) as far as a
    // tap can fall.
    constexpr int kRow = kHalf + 6;

    // The kernel from its centre out at 1 / kPhases frame steps, as pairs of value and slope
    // to the next point, stored by phase: the taps of one phase lie side by side, so that an
    // output's taps read a few cache lines rather than one line per tap (whose power-of-two
    // strides would also fall into one cache set).
    const std::vector<float>& kernel()
    {
        static const std::vector<float> table = [] {
            std::vector<double> t(std::size_t(kRow * kPhases + 1), 0.0);
            const double norm = bessel0(kBeta);
            for (int i = 0; i < kHalf * kPhases; ++i) {
                const double u = double(i) / kPhases;
                const double x = u / kHalf;
                const double w = bessel0(kBeta * std::sqrt(1 - x * x)) / norm;
                const double a = M_PI * u;
                t[std::size_t(i)] = (i == 0 ? 1.0 : std::sin(a) / a) * w;
            }
            std::vector<float> pairs(2 * std::size_t(kRow * kPhases), 0.0f);
            for (int i = 0; i < kRow * kPhases; ++i) {
                const auto at = 2 * std::size_t((i % kPhases) * kRow + i / kPhases);
                pairs[at] = float(t[std::size_t(i)]);
                pairs[at + 1] = float(t[std::size_t(i) + 1] - t[std::size_t(i)]);
            }
            return pairs;
        }();
        return table;
    }

    // Four lanes in the compiler's portable vectors (SSE on x86-64, NEON on arm64).
    typedef float V4f __attribute__((vector_size(16)));
    typedef int32_t V4i __attribute__((vector_size(16)));
    V4f load(const float* p)
    {
        V4f v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    void store(float* p, V4f v) { std::memcpy(p, &v, sizeof v); }

    int64_t reachOf(double scale) { return int64_t(std::ceil(kHalf / scale)); }

} // namespace

Resampler::Resampler(int channels, double maxRatio)
    : m_channels(std::clamp(channels, 1, 2))
    , m_maxRatio(std::max(1.0, maxRatio))
{
    m_table = kernel().data(); // built here, never on the audio thread
    const int64_t reachMax = reachOf(1.0 / m_maxRatio);
    m_capacity = std::size_t(2 * reachMax + 8) + 4 * kChunk;
    m_history = std::make_unique<float[]>(m_capacity * std::size_t(m_channels));
    m_coefs = std::make_unique<float[]>(std::size_t(2 * reachMax + 8));
    setRates(1, 1);
    reset();
}

Resampler::~Resampler() = default;

void Resampler::setRates(double inputRate, double outputRate) noexcept
{
    const double asked = inputRate / outputRate;
    const double ratio = asked > 0 ? std::clamp(asked, 1e-6, m_maxRatio) : 1.0; // NaN too
    m_step = ratio;
    m_scale = float(std::min(1.0, 1.0 / ratio));
    m_reach = reachOf(m_scale);
    m_coefsFrac = -1;
}

void Resampler::reset(double lead) noexcept
{
    // Silence before the first frame, as much as the longest filter reaches back.
    const auto silence = std::size_t(reachOf(1.0 / m_maxRatio));
    std::fill(m_history.get(), m_history.get() + m_capacity * std::size_t(m_channels), 0.0f);
    m_fill = silence;
    m_coefsFrac = -1;
    m_time = double(silence) + std::clamp(lead, 0.0, double(reachOf(1.0 / m_maxRatio)));
}

void Resampler::produce(float* out) noexcept
{
    const auto i0 = int64_t(m_time);
    const double frac = m_time - double(i0);
    const int64_t first = i0 - m_reach + 1;
    // Whole vectors: the taps past the last read the zeros beyond the kernel's end.
    const auto taps = std::size_t(2 * m_reach + 3) & ~std::size_t(3);
    // Table positions as floats from the centre: below (kHalf + 5) * kPhases, where a float
    // still resolves a 200th of a table step.
    const float step = m_scale * float(kPhases);
    const float start = float((frac + double(m_reach - 1)) * double(step));
    float* c = m_coefs.get();
    // At a whole-number ratio every output has the taps of the one before.
    if (frac != m_coefsFrac) {
        m_coefsFrac = frac;
        const float* table = m_table;
        V4f pos = start - V4f { 0, 1, 2, 3 } * step;
        const V4f advance = V4f { 4, 4, 4, 4 } * step;
        for (std::size_t j = 0; j < taps; j += 4, pos -= advance) {
            const V4f a = V4f(V4i(pos) & 0x7fffffff); // |pos|
            const V4i point = __builtin_convertvector(a, V4i);
            const V4f f = a - __builtin_convertvector(point, V4f);
            const V4i idx = ((point & (kPhases - 1)) * kRow + (point >> kPhaseBits)) * 2;
            const V4f value { table[idx[0]], table[idx[1]], table[idx[2]], table[idx[3]] };
            const V4f slope { table[idx[0] + 1], table[idx[1] + 1], table[idx[2] + 1],
                table[idx[3] + 1] };
            store(c + j, value + f * slope);
        }
    }
    const float* left = m_history.get() + std::size_t(first);
    const auto sum = [](V4f v) { return (v[0] + v[1]) + (v[2] + v[3]); };
    if (m_channels == 2) {
        const float* right = left + m_capacity;
        V4f l {}, r {};
        for (std::size_t j = 0; j < taps; j += 4) {
            const V4f cj = load(c + j);
            l += cj * load(left + j);
            r += cj * load(right + j);
        }
        out[0] = sum(l) * m_scale;
        out[1] = sum(r) * m_scale;
        return;
    }
    V4f m {};
    for (std::size_t j = 0; j < taps; j += 4)
        m += load(c + j) * load(left + j);
    out[0] = sum(m) * m_scale;
}

void Resampler::process(
    const float* in, std::size_t& inFrames, float* out, std::size_t& outFrames) noexcept
{
    const auto reachMax = std::size_t(reachOf(1.0 / m_maxRatio));
    const std::size_t inTotal = inFrames, outTotal = outFrames;
    std::size_t taken = 0, given = 0;
    while (given < outTotal) {
        if (int64_t(m_time) + m_reach < int64_t(m_fill)) {
            produce(out + given * std::size_t(m_channels));
            ++given;
            m_time += m_step;
            continue;
        }
        if (taken == inTotal)
            break;
        // When room runs short, drop what no tap can reach any more, keeping the longest
        // filter's history.
        const auto keepFrom
            = std::size_t(std::max<int64_t>(0, int64_t(m_time) - int64_t(reachMax)));
        if (m_capacity - m_fill < kChunk && keepFrom > 0) {
            for (int ch = 0; ch < m_channels; ++ch) {
                float* h = m_history.get() + std::size_t(ch) * m_capacity;
                std::memmove(h, h + keepFrom, (m_fill - keepFrom) * sizeof(float));
            }
            m_fill -= keepFrom;
            m_time -= double(keepFrom);
        }
        // As many frames as the outputs still wanted need, and no more.
        const double lastTime = m_time + double(outTotal - given - 1) * m_step;
        const int64_t want = int64_t(lastTime) + m_reach + 1 - int64_t(m_fill);
        const std::size_t n = std::min(
            { std::size_t(std::max<int64_t>(want, 1)), inTotal - taken, m_capacity - m_fill });
        if (n == 0)
            break;
        const float* src = in + taken * std::size_t(m_channels);
        if (m_channels == 2) {
            float* l = m_history.get() + m_fill;
            float* r = m_history.get() + m_capacity + m_fill;
            for (std::size_t i = 0; i < n; ++i) {
                l[i] = src[2 * i];
                r[i] = src[2 * i + 1];
            }
        } else {
            std::memcpy(m_history.get() + m_fill, src, n * sizeof(float));
        }
        m_fill += n;
        taken += n;
    }
    inFrames = taken;
    outFrames = given;
}

} // namespace audio
