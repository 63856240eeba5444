// Resamplers side by side: the SNR of each against an offline double-precision reference, on
// a noise-and-tones signal, and its cost per output frame. Prints one table.
//
// The signal is white noise (-20 dBFS RMS, independent per channel) plus three tones, made at
// the source rate and rounded to 16 bits as a WAV would hold it. The reference is the ideal
// band-limited conversion of those samples: a Kaiser-windowed sinc of 320 taps at the lower
// rate, evaluated in double for each output time, flat (< 1e-7) to 93 % of the lower Nyquist
// frequency and 150 dB down from it on. "SNR<18k" and "SNR<20k" weigh the error below 18 and
// 20 kHz of the 44.1 kHz output; for a source below 44.1 kHz the same fractions of its own
// Nyquist frequency (8 kHz: 3265 and 3628 Hz) plus the images of that band up to 18 or 20 kHz.
// "limit" is what rounding the reference itself to 16 bits leaves; "16-bit" rows round the
// candidate's output as the device would.
//
//     sonavo_bench_resampler [--quick]

#include "AudioFixture.h"
#include "platform/audio/Resampler.h"

#include <speex/speex_resampler.h>
#ifdef SONAVO_HAVE_SOXR
#include <soxr.h>
#endif
#ifdef SONAVO_HAVE_SAMPLERATE
#include <samplerate.h>
#endif
#ifdef SONAVO_HAVE_ZITA
#include <zita-resampler/resampler.h>
#include <zita-resampler/vresampler.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kOut = 44100;
constexpr std::size_t kFft = 32768; // measured output frames
constexpr std::size_t kWarm = 4096; // output frames skipped before the measured ones
constexpr std::size_t kBlock = 512; // output frames per call, as the mixer asks

// ---- Reference ----------------------------------------------------------------------------

struct Kernel {
    static constexpr int kHalf = 160; // taps each side, in lower-rate samples
    static constexpr int kRes = 4096; // table points per sample
    static constexpr double kBeta = 15.6; // 150 dB
    static constexpr double kCut = 0.965; // of the lower Nyquist frequency
    std::vector<double> h, d; // value and derivative at u = i / kRes, i >= 0

    static double bessel0(double x)
    {
        double sum = 1, term = 1;
        for (int k = 1; k < 60; ++k) {
            term *= (x / (2 * k)) * (x / (2 * k));
            sum += term;
            if (term < 1e-20 * sum)
                break;
        }
        return sum;
    }
    static double exact(double u)
    {
        const double x = u / kHalf;
        if (std::fabs(x) >= 1)
            return 0;
        const double w = bessel0(kBeta * std::sqrt(1 - x * x)) / bessel0(kBeta);
        const double a = std::numbers::pi * kCut * u;
        return kCut * (u == 0 ? 1.0 : std::sin(a) / a) * w;
    }
    Kernel()
    {
        const int n = kHalf * kRes + 2;
        h.resize(std::size_t(n));
        d.resize(std::size_t(n));
        const double e = 1e-5;
        for (int i = 0; i < n; ++i) {
            const double u = double(i) / kRes;
            h[std::size_t(i)] = exact(u);
            d[std::size_t(i)] = (exact(u + e) - exact(u - e)) / (2 * e) / kRes;
        }
    }
    // Cubic Hermite between table points.
    double operator()(double u) const
    {
        u = std::fabs(u) * kRes;
        const auto i = std::size_t(u);
        if (i + 1 >= h.size())
            return 0;
        const double t = u - double(i);
        const double h0 = h[i], h1 = h[i + 1], d0 = d[i], d1 = d[i + 1];
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * h0 + (t3 - 2 * t2 + t) * d0 + (-2 * t3 + 3 * t2) * h1
            + (t3 - t2) * d1;
    }
};

const Kernel& kernel()
{
    static const Kernel k;
    return k;
}

// Stereo reference output frames [0, count) at input times t0 + n * step.
std::vector<double> reference(
    const std::vector<float>& in, double step, double t0, std::size_t count)
{
    const Kernel& k = kernel();
    const double c = std::min(1.0, 1.0 / step);
    const double reach = Kernel::kHalf / c;
    const auto frames = int64_t(in.size() / 2);
    std::vector<double> out(2 * count);
    for (std::size_t n = 0; n < count; ++n) {
        const double t = t0 + double(n) * step;
        const auto lo = std::max<int64_t>(0, int64_t(std::ceil(t - reach)));
        const auto hi = std::min<int64_t>(frames - 1, int64_t(std::floor(t + reach)));
        double l = 0, r = 0;
        for (int64_t i = lo; i <= hi; ++i) {
            const double g = c * k((t - double(i)) * c);
            l += g * in[std::size_t(2 * i)];
            r += g * in[std::size_t(2 * i + 1)];
        }
        out[2 * n] = l;
        out[2 * n + 1] = r;
    }
    return out;
}

// ---- Spectra ------------------------------------------------------------------------------

using Spectrum = std::vector<std::complex<double>>;

void fft(Spectrum& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * std::numbers::pi / double(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t j = 0; j < len / 2; ++j) {
                const auto u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

const std::vector<double>& window()
{
    static const std::vector<double> w = [] {
        std::vector<double> v(kFft);
        const double b = 20, norm = Kernel::bessel0(b);
        for (std::size_t i = 0; i < kFft; ++i) {
            const double x = 2.0 * double(i) / double(kFft - 1) - 1;
            v[i] = Kernel::bessel0(b * std::sqrt(std::max(0.0, 1 - x * x))) / norm;
        }
        return v;
    }();
    return w;
}

// Windowed spectrum of channel `c` of kFft stereo frames from `at`.
template <class T> Spectrum spectrum(const std::vector<T>& x, std::size_t at, int c)
{
    Spectrum s(kFft);
    const auto& w = window();
    for (std::size_t i = 0; i < kFft; ++i)
        s[i] = w[i] * double(x[2 * (at + i) + std::size_t(c)]);
    fft(s);
    return s;
}

// The measured bins of a band edge `edge` Hz (18000 or 20000) for a source at `inRate`.
struct Band {
    std::vector<std::size_t> bins;
    Band(double inRate, double edge)
    {
        const double nyqLow = std::min(inRate, kOut) / 2;
        const double b = edge / (kOut / 2) * nyqLow;
        for (std::size_t i = 1; i < kFft / 2; ++i) {
            const double f = double(i) * kOut / double(kFft);
            if (f <= b || (f >= 2 * nyqLow - b && f <= edge))
                bins.push_back(i);
        }
    }
};

double power(const Spectrum& s, const Band& band)
{
    double p = 0;
    for (std::size_t i : band.bins)
        p += std::norm(s[i]);
    return p;
}

// ---- Candidates ---------------------------------------------------------------------------

// One resampler, stereo interleaved float. process() takes what it can of `in` and gives at
// most `outFrames`; it reports what it took and gave.
struct Candidate {
    virtual ~Candidate() = default;
    virtual void process(const float* in, std::size_t& inFrames, float* out, std::size_t& outFrames)
        = 0;
};
using Factory = std::function<std::unique_ptr<Candidate>(double inRate, double outRate)>;

struct Speex : Candidate {
    SpeexResamplerState* st;
    Speex(double in, double out, int q)
    {
        int err = 0;
        st = speex_resampler_init(2, spx_uint32_t(in), spx_uint32_t(out), q, &err);
        speex_resampler_skip_zeros(st);
    }
    ~Speex() override { speex_resampler_destroy(st); }
    void process(const float* in, std::size_t& ni, float* out, std::size_t& no) override
    {
        auto i = spx_uint32_t(ni), o = spx_uint32_t(no);
        speex_resampler_process_interleaved_float(st, in, &i, out, &o);
        ni = i, no = o;
    }
};

struct Ours : Candidate {
    audio::Resampler r;
    Ours(double in, double out)
        : r(2, audio::Resampler::maxRatio(100000, 8000))
    {
        r.setRates(in, out);
        r.reset();
    }
    void process(const float* in, std::size_t& ni, float* out, std::size_t& no) override
    {
        r.process(in, ni, out, no);
    }
};

// The whole mixer: a looping static buffer of the samples (16-bit, as they are) at the case's
// rate, rendered through the engine. It ignores the input it is handed after the first call.
struct Mixer : Candidate {
    std::unique_ptr<audio::StaticBuffer> buffer;
    static inline const std::vector<float>* samples = nullptr;
    Mixer(double in, double)
    {
        const std::vector<float>& x = *samples;
        std::vector<uint8_t> bytes;
        for (float v : x)
            audiotest::putS16(bytes, int(std::lround(v * 32768.0f)));
        // A live rate plays data of another rate: the ratio is what counts.
        const auto own = uint32_t(in > 48000 && in < 96000 ? 44100 : in);
        buffer = audiotest::makeBuffer(audiotest::pcm(2, own, 16), bytes);
        buffer->setRate(int32_t(in));
        buffer->play(true);
    }
    ~Mixer() override { buffer->stop(); }
    void process(const float*, std::size_t& ni, float* out, std::size_t& no) override
    {
        std::fill(out, out + 2 * no, 0.0f);
        audio::Engine::instance().render(std::span<float>(out, 2 * no), int(kOut));
        ni = 0;
    }
};

#ifdef SONAVO_HAVE_SOXR
struct Soxr : Candidate {
    soxr_t s;
    bool vr;
    Soxr(double in, double out, unsigned long recipe, bool variable)
        : vr(variable)
    {
        soxr_quality_spec_t q = soxr_quality_spec(recipe, variable ? SOXR_VR : 0);
        soxr_error_t e = nullptr;
        if (variable) {
            // The largest ratio it is to take later is given at creation.
            s = soxr_create(100000.0 / 8000.0, 1, 2, &e, nullptr, &q, nullptr);
            soxr_set_io_ratio(s, in / out, 0);
        } else {
            s = soxr_create(in, out, 2, &e, nullptr, &q, nullptr);
        }
        if (e)
            std::fprintf(stderr, "soxr: %s\n", e);
    }
    ~Soxr() override { soxr_delete(s); }
    void process(const float* in, std::size_t& ni, float* out, std::size_t& no) override
    {
        std::size_t i = 0, o = 0;
        soxr_process(s, in, ni, &i, out, no, &o);
        ni = i, no = o;
    }
};
#endif

#ifdef SONAVO_HAVE_SAMPLERATE
struct Src : Candidate {
    SRC_STATE* s;
    double ratio;
    Src(double in, double out, int type)
        : ratio(out / in)
    {
        int err = 0;
        s = src_new(type, 2, &err);
    }
    ~Src() override { src_delete(s); }
    void process(const float* in, std::size_t& ni, float* out, std::size_t& no) override
    {
        SRC_DATA d {};
        d.data_in = in;
        d.data_out = out;
        d.input_frames = long(ni);
        d.output_frames = long(no);
        d.src_ratio = ratio;
        src_process(s, &d);
        ni = std::size_t(d.input_frames_used), no = std::size_t(d.output_frames_gen);
    }
};
#endif

#ifdef SONAVO_HAVE_ZITA
struct Zita : Candidate {
    VResampler v;
    Resampler f;
    bool variable;
    // `frel` 0: the library's own cutoff (1 - 2.6 / hlen of Nyquist).
    Zita(double in, double out, unsigned hlen, bool var, double frel = 0)
        : variable(var)
    {
        if (frel <= 0)
            frel = 1.0 - 2.6 / hlen;
        if (variable)
            v.setup(out / in, 2, hlen, frel);
        else
            f.setup(unsigned(in), unsigned(out), 2, hlen, frel);
        // Primed so that the first output is at the first input's time.
        std::vector<float> z(2 * 1024, 0.0f);
        const int pre = (variable ? v.inpsize() : f.inpsize()) / 2 - 1;
        auto prime = [&](auto& r) {
            r.inp_count = unsigned(pre);
            r.inp_data = z.data();
            r.out_count = 1024;
            r.out_data = nullptr;
            r.process();
        };
        variable ? prime(v) : prime(f);
    }
    void process(const float* in, std::size_t& ni, float* out, std::size_t& no) override
    {
        auto run = [&](auto& r) {
            r.inp_count = unsigned(ni);
            r.inp_data = const_cast<float*>(in);
            r.out_count = unsigned(no);
            r.out_data = out;
            r.process();
            ni -= r.inp_count;
            no -= r.out_count;
        };
        variable ? run(v) : run(f);
    }
};
#endif

struct Named {
    std::string name;
    Factory make;
    bool variable; // follows rate changes while it plays
};

std::vector<Named> candidates()
{
    std::vector<Named> c;
    c.push_back({ "mixer (static buffer)",
        [](double i, double o) { return std::make_unique<Mixer>(i, o); }, true });
    c.push_back({ "ours (Resampler)",
        [](double i, double o) { return std::make_unique<Ours>(i, o); }, true });
    for (int q = 4; q <= 10; ++q)
        c.push_back({ "speexdsp q" + std::to_string(q),
            [q](double i, double o) { return std::make_unique<Speex>(i, o, q); }, true });
#ifdef SONAVO_HAVE_SOXR
    const std::pair<const char*, unsigned long> recipes[] = { { "QQ", SOXR_QQ }, { "LQ", SOXR_LQ },
        { "MQ", SOXR_MQ }, { "16-bit", SOXR_16_BITQ }, { "HQ", SOXR_HQ }, { "VHQ", SOXR_VHQ } };
    for (const auto& [name, recipe] : recipes)
        c.push_back({ std::string("soxr VR ") + name,
            [recipe](double i, double o) { return std::make_unique<Soxr>(i, o, recipe, true); },
            true });
    for (const auto& [name, recipe] : recipes)
        c.push_back({ std::string("soxr fixed ") + name,
            [recipe](double i, double o) { return std::make_unique<Soxr>(i, o, recipe, false); },
            false });
#endif
#ifdef SONAVO_HAVE_SAMPLERATE
    const std::pair<const char*, int> types[] = { { "fastest", SRC_SINC_FASTEST },
        { "medium", SRC_SINC_MEDIUM_QUALITY }, { "best", SRC_SINC_BEST_QUALITY } };
    for (const auto& [name, type] : types)
        c.push_back({ std::string("libsamplerate ") + name,
            [type](double i, double o) { return std::make_unique<Src>(i, o, type); }, true });
#endif
#ifdef SONAVO_HAVE_ZITA
    for (unsigned h : { 16u, 24u, 32u, 48u }) {
        c.push_back({ "zita VResampler h" + std::to_string(h),
            [h](double i, double o) { return std::make_unique<Zita>(i, o, h, true); }, true });
        c.push_back({ "zita Resampler h" + std::to_string(h),
            [h](double i, double o) { return std::make_unique<Zita>(i, o, h, false); }, false });
    }
    // Its cutoff moved to Nyquist, as ours, which its setup allows.
    for (unsigned h : { 24u, 32u }) {
        c.push_back({ "zita VResampler h" + std::to_string(h) + " f1",
            [h](double i, double o) { return std::make_unique<Zita>(i, o, h, true, 1.0); }, true });
        c.push_back({ "zita Resampler h" + std::to_string(h) + " f1",
            [h](double i, double o) { return std::make_unique<Zita>(i, o, h, false, 1.0); },
            false });
    }
#endif
    return c;
}

// Runs `in` through a candidate in mixer-sized blocks; `frames` output frames.
std::vector<float> run(Candidate& r, const std::vector<float>& in, std::size_t frames)
{
    std::vector<float> out(2 * frames, 0.0f);
    std::size_t read = 0, done = 0;
    const std::size_t inFrames = in.size() / 2;
    int stuck = 0;
    while (done < frames && stuck < 4) {
        std::size_t ni = std::min<std::size_t>(inFrames - read, 8192);
        std::size_t no = std::min(kBlock, frames - done);
        r.process(in.data() + 2 * read, ni, out.data() + 2 * done, no);
        read += ni;
        done += no;
        stuck = (ni == 0 && no == 0) ? stuck + 1 : 0;
    }
    return out;
}

// ---- Cases --------------------------------------------------------------------------------

struct Case {
    const char* name;
    double inRate; // the rate the samples are resampled from (a live 1.5x: 1.5 * 44100)
};
constexpr Case kCases[] = { { "8k", 8000 }, { "11k", 11025 }, { "22k", 22050 }, { "48k", 48000 },
    { "96k", 96000 }, { "1.5x", 66150 } };

std::vector<float> signal(double rate, std::size_t frames)
{
    std::mt19937 rng(12345);
    std::normal_distribution<double> noise(0.0, 0.1);
    const double nyqLow = std::min(rate, kOut) / 2;
    const double tones[] = { 0.0453 * nyqLow, 0.5 * nyqLow, 0.883 * nyqLow };
    std::vector<float> x(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            double v = std::clamp(noise(rng), -0.45, 0.45);
            for (double f : tones)
                v += 0.05 * std::sin(2 * std::numbers::pi * f * double(i) / rate + c);
            x[2 * i + std::size_t(c)] = float(std::lround(v * 32767.0)) / 32768.0f;
        }
    }
    return x;
}

struct Measured {
    double snr18 = 0, snr20 = 0, snr18q = 0, snr20q = 0, delay = 0;
};

struct Prepared {
    Case cs;
    double step;
    std::vector<float> in;
    std::vector<double> ref0; // at t0 = 0, for the coarse lag
    Band b18, b20;
    double limit18 = 0, limit20 = 0;
};

std::size_t outFrames() { return kWarm + kFft + 2048; }

Prepared prepare(const Case& cs)
{
    Prepared p { cs, cs.inRate / kOut, {}, {}, Band(cs.inRate, 18000), Band(cs.inRate, 20000) };
    const auto inFrames = std::size_t(double(outFrames() + 4096) * p.step) + 4096;
    p.in = signal(cs.inRate, inFrames);
    p.ref0 = reference(p.in, p.step, 0, outFrames());
    std::vector<double> q(p.ref0.size());
    for (std::size_t i = 0; i < q.size(); ++i)
        q[i] = std::clamp(std::round(p.ref0[i] * 32768.0), -32768.0, 32767.0) / 32768.0 - p.ref0[i];
    for (int c = 0; c < 2; ++c) {
        const Spectrum r = spectrum(p.ref0, kWarm, c), e = spectrum(q, kWarm, c);
        p.limit18 += 0.5 * 10 * std::log10(power(r, p.b18) / power(e, p.b18));
        p.limit20 += 0.5 * 10 * std::log10(power(r, p.b20) / power(e, p.b20));
    }
    return p;
}

double snr(const std::vector<double>& ref, const std::vector<double>& err, const Band& band)
{
    double s = 0;
    for (int c = 0; c < 2; ++c) {
        const Spectrum r = spectrum(ref, kWarm, c), e = spectrum(err, kWarm, c);
        s += 0.5 * 10 * std::log10(power(r, band) / std::max(power(e, band), 1e-300));
    }
    return s;
}

Measured measure(const Prepared& p, const Named& cand)
{
    Mixer::samples = &p.in;
    auto r = cand.make(p.cs.inRate, kOut);
    const std::vector<float> out = run(*r, p.in, outFrames() + 1024);
    // Coarse lag: the whole number of output frames by which the output trails.
    int best = 0;
    double bestC = -1e300;
    for (int lag = -300; lag <= 300; ++lag) {
        double c = 0;
        for (std::size_t n = kWarm; n < kWarm + 8192; ++n)
            c += double(out[2 * (std::size_t(int64_t(n) + lag))]) * p.ref0[2 * n];
        if (c > bestC)
            bestC = c, best = lag;
    }
    // Fine: Gauss-Newton on the in-band error against the derivative of the reference.
    double t0 = -double(best) * p.step;
    std::vector<double> ref, err(2 * outFrames());
    for (int iter = 0; iter < 3; ++iter) {
        const double e = 1e-3;
        ref = reference(p.in, p.step, t0, outFrames());
        const auto up = reference(p.in, p.step, t0 + e, outFrames());
        const auto down = reference(p.in, p.step, t0 - e, outFrames());
        std::vector<double> der(ref.size());
        for (std::size_t i = 0; i < ref.size(); ++i) {
            der[i] = (up[i] - down[i]) / (2 * e);
            err[i] = double(out[i]) - ref[i];
        }
        double num = 0, den = 0;
        for (int c = 0; c < 2; ++c) {
            const Spectrum es = spectrum(err, kWarm, c), ds = spectrum(der, kWarm, c);
            for (std::size_t i : p.b18.bins) {
                num += (es[i] * std::conj(ds[i])).real();
                den += std::norm(ds[i]);
            }
        }
        const double delta = num / den;
        t0 += delta;
        if (std::fabs(delta) < 1e-9)
            break;
    }
    ref = reference(p.in, p.step, t0, outFrames());
    std::vector<double> errq(err.size());
    for (std::size_t i = 0; i < ref.size(); ++i) {
        err[i] = double(out[i]) - ref[i];
        errq[i] = std::clamp(std::round(double(out[i]) * 32768.0), -32768.0, 32767.0) / 32768.0
            - ref[i];
    }
    Measured m;
    m.snr18 = snr(ref, err, p.b18);
    m.snr20 = snr(ref, err, p.b20);
    m.snr18q = snr(ref, errq, p.b18);
    m.snr20q = snr(ref, errq, p.b20);
    m.delay = t0 / p.step;
    return m;
}

// ns per stereo output frame, steady state, in mixer-sized blocks.
double cost(const Named& cand, double inRate)
{
    std::vector<float> in(2 * 8192), out(2 * kBlock);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    for (float& v : in)
        v = float(std::lround(u(rng) * 32768.0f)) / 32768.0f;
    Mixer::samples = &in;
    auto r = cand.make(inRate, kOut);
    using clock = std::chrono::steady_clock;
    double best = 1e300;
    for (int rep = 0; rep < 5; ++rep) {
        std::size_t frames = 0;
        const auto start = clock::now();
        while (frames < 200000) {
            std::size_t ni = std::size_t(double(kBlock) * inRate / kOut) + 8, no = kBlock;
            r->process(in.data(), ni, out.data(), no);
            frames += std::max<std::size_t>(no, 1);
        }
        const double ns = std::chrono::duration<double, std::nano>(clock::now() - start).count()
            / double(frames);
        best = std::min(best, ns);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::vector<Prepared> cases;
    for (const Case& cs : kCases)
        cases.push_back(prepare(cs));

    std::printf("%-24s", "SNR dB (<18k / <20k)");
    for (const Prepared& p : cases)
        std::printf(" | %-13s", p.cs.name);
    std::printf(" | ns/frame 48k | 96k\n");
    std::printf("%-24s", "16-bit limit");
    for (const Prepared& p : cases)
        std::printf(" | %5.1f / %5.1f", p.limit18, p.limit20);
    std::printf(" |\n");
    for (const Named& c : candidates()) {
        if (quick && c.name.find("ours") == std::string::npos
            && c.name.find("mixer") == std::string::npos && c.name != "speexdsp q4"
            && c.name.find(" f1") == std::string::npos)
            continue;
        std::vector<Measured> ms;
        for (const Prepared& p : cases)
            ms.push_back(measure(p, c));
        std::printf("%-24s", c.name.c_str());
        for (const Measured& m : ms)
            std::printf(" | %5.1f / %5.1f", m.snr18, m.snr20);
        std::printf(" | %8.1f     | %5.1f%s\n", cost(c, 48000), cost(c, 96000),
            c.variable ? "" : "  (fixed rate)");
        std::printf("%-24s", "  as 16-bit");
        for (const Measured& m : ms)
            std::printf(" | %5.1f / %5.1f", m.snr18q, m.snr20q);
        std::printf(" | delay");
        for (const Measured& m : ms)
            std::printf(" %.3f", m.delay);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
