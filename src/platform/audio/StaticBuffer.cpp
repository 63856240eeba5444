#include "platform/audio/StaticBuffer.h"

#include "platform/audio/Engine.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace audio {

namespace {

    constexpr int kQuality = 5;
    constexpr std::size_t kChunk = 256; // output frames per resampler call
    constexpr std::size_t kChunkIn = 4096; // input frames per resampler call
    // Volume and pan move linearly over this many output frames (about 6 ms at 44.1 kHz).
    constexpr int kGainRampFrames = 256;
    // The rate moves in kRateSteps steps, one every kRateStepFrames output frames. Each step
    // is a speex_resampler_set_rate, which rebuilds the filter table (about 40 us), so a
    // drag pays per step: two halve the pitch step at twice the cost of a plain jump.
    constexpr int kRateSteps = 2;
    constexpr int kRateStepFrames = 128;
    // The lowest device rate the resampler is sized for at creation, so that no rate change
    // on the audio thread makes speexdsp grow its tables.
    constexpr uint32_t kLowestDeviceRate = 8000;

    // Linear gain of an attenuation in hundredths of a dB; -10000 and below is silence.
    float gainOf(int32_t hundredthsDb)
    {
        if (hundredthsDb <= StaticBuffer::kVolumeMin)
            return 0.0f;
        if (hundredthsDb >= 0)
            return 1.0f;
        return float(std::pow(10.0, double(hundredthsDb) / 2000.0));
    }

    int64_t wrap(int64_t v, int64_t n) { return ((v % n) + n) % n; }

} // namespace

struct StaticBuffer::Impl {
    WaveFormat format;
    std::size_t bytes = 0;
    int64_t frames = 0;
    int channels = 0; // of the data
    int rsChannels = 0; // of the resampler: 1 for mono, else 2 (after the downmix)
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], FreeDeleter> data;
    std::vector<float> downmixLeft, downmixRight; // per data channel, more than two only

    // Main thread only.
    bool locked = false;
    Regions lockRegions;
    bool attached = false;

    // Written by the main thread, read by the audio thread.
    std::atomic<int32_t> volume { 0 };
    std::atomic<int32_t> pan { 0 };
    std::atomic<int32_t> rate { 0 };
    std::atomic<bool> looping { false };
    // Bit 0: playing. The rest counts play/stop commands, so a restart between two
    // callbacks is seen. The audio thread clears bit 0 at a one-shot end by a CAS.
    std::atomic<uint32_t> run { 0 };
    std::atomic<int64_t> seekRequest { -1 }; // frame, -1 = none
    std::atomic<int64_t> cursor { 0 }; // the mixer's read position in frames

    // Audio thread only.
    SpeexResamplerState* resampler = nullptr;
    uint32_t rsIn = 0, rsOut = 0; // rates the resampler is set to
    uint32_t seenRun = 0;
    bool active = false;
    bool loopNow = false;
    bool resampling = false;
    bool needReset = true;
    int64_t read = 0; // next input frame to feed; may run past the end (one-shot tail)
    int64_t floor = 0; // the cursor never goes below the frame of the last reset
    int64_t discard = 0; // resampler output frames still to drop after a primed restart
    int32_t seenVolume = 0, seenPan = 0, seenRate = 0;
    float gainL = 1.0f, gainR = 1.0f, targetL = 1.0f, targetR = 1.0f, stepL = 0, stepR = 0;
    int gainRamp = 0;
    int32_t curRate = 0, rateFrom = 0, rateTo = 0;
    int rateStep = 0, rateStepLeft = 0; // steps done, output frames to the next step
    std::vector<float> in, out, mixed;

    ~Impl()
    {
        if (resampler)
            speex_resampler_destroy(resampler);
    }

    // --- Sample access -------------------------------------------------------------------

    float sample(const uint8_t* p) const
    {
        if (format.bitsPerSample == 8)
            return float(int(p[0]) - 128) * (1.0f / 128.0f);
        return float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32768.0f);
    }

    // `count` frames from `frame` (inside the data) as `outChannels` (1 or 2) floats.
    void convert(int64_t frame, std::size_t count, float* dst, int outChannels) const
    {
        const std::size_t step = format.blockAlign;
        const std::size_t bps = format.bitsPerSample / 8;
        const uint8_t* p = data.get() + std::size_t(frame) * step;
        for (std::size_t i = 0; i < count; ++i, p += step) {
            if (channels == 1) {
                const float v = sample(p);
                dst[0] = v;
                if (outChannels == 2)
                    dst[1] = v;
            } else if (channels == 2) {
                dst[0] = sample(p);
                dst[1] = sample(p + bps);
            } else {
                float l = 0, r = 0;
                for (int c = 0; c < channels; ++c) {
                    const float v = sample(p + std::size_t(c) * bps);
                    l += downmixLeft[std::size_t(c)] * v;
                    r += downmixRight[std::size_t(c)] * v;
                }
                dst[0] = l;
                dst[1] = r;
            }
            dst += outChannels;
        }
    }

    // Input for the resampler from virtual frame `v`: cyclic when looping, else silence
    // outside the data.
    void fillInput(int64_t v, std::size_t n, float* dst) const
    {
        while (n > 0) {
            std::size_t run;
            if (loopNow) {
                const int64_t idx = wrap(v, frames);
                run = std::min<std::size_t>(n, std::size_t(frames - idx));
                convert(idx, run, dst, rsChannels);
            } else if (v < 0 || v >= frames) {
                run = v < 0 ? std::min<std::size_t>(n, std::size_t(-v)) : n;
                std::fill(dst, dst + run * std::size_t(rsChannels), 0.0f);
            } else {
                run = std::min<std::size_t>(n, std::size_t(frames - v));
                convert(v, run, dst, rsChannels);
            }
            dst += run * std::size_t(rsChannels);
            v += int64_t(run);
            n -= run;
        }
    }

    // --- The play cursor -----------------------------------------------------------------

    int64_t latency() const
    {
        return resampling ? int64_t(speex_resampler_get_input_latency(resampler)) : 0;
    }

    // Unwrapped: may lie past the end while a one-shot tail plays out.
    int64_t rawCursor() const { return std::max(read - latency(), floor); }

    int64_t publicCursor() const
    {
        const int64_t c = rawCursor();
        return loopNow ? wrap(c, frames) : std::clamp<int64_t>(c, 0, frames);
    }

    // --- Controls ------------------------------------------------------------------------

    void computeTargets(int32_t vol, int32_t p)
    {
        // Positive pan attenuates the left channel, negative the right.
        targetL = gainOf(vol - std::max(p, 0));
        targetR = gainOf(vol + std::min(p, 0));
    }

    void snapControls()
    {
        seenVolume = volume.load(std::memory_order_relaxed);
        seenPan = pan.load(std::memory_order_relaxed);
        seenRate = rate.load(std::memory_order_relaxed);
        computeTargets(seenVolume, seenPan);
        gainL = targetL;
        gainR = targetR;
        gainRamp = 0;
        curRate = rateTo = seenRate;
        rateStep = kRateSteps;
        rateStepLeft = 0;
    }

    void followControls()
    {
        const int32_t v = volume.load(std::memory_order_relaxed);
        const int32_t p = pan.load(std::memory_order_relaxed);
        if (v != seenVolume || p != seenPan) {
            seenVolume = v;
            seenPan = p;
            computeTargets(v, p);
            gainRamp = kGainRampFrames;
            stepL = (targetL - gainL) / float(kGainRampFrames);
            stepR = (targetR - gainR) / float(kGainRampFrames);
        }
        const int32_t r = rate.load(std::memory_order_relaxed);
        if (r != seenRate) {
            seenRate = r;
            rateFrom = curRate;
            rateTo = r;
            rateStep = 0;
            advanceRate();
        }
    }

    void advanceRate()
    {
        ++rateStep;
        curRate = rateFrom + int32_t(int64_t(rateTo - rateFrom) * rateStep / kRateSteps);
        rateStepLeft = rateStep < kRateSteps ? kRateStepFrames : 0;
    }

    void applyGains(const float* src, std::size_t n, float* dst)
    {
        std::size_t i = 0;
        for (; i < n && gainRamp > 0; ++i) {
            gainL += stepL;
            gainR += stepR;
            if (--gainRamp == 0) {
                gainL = targetL;
                gainR = targetR;
            }
            dst[2 * i] += src[2 * i] * gainL;
            dst[2 * i + 1] += src[2 * i + 1] * gainR;
        }
        if (gainL == 1.0f && gainR == 1.0f) {
            for (std::size_t k = 2 * i; k < 2 * n; ++k)
                dst[k] += src[k];
            return;
        }
        for (; i < n; ++i) {
            dst[2 * i] += src[2 * i] * gainL;
            dst[2 * i + 1] += src[2 * i + 1] * gainR;
        }
    }

    // --- Producing frames ----------------------------------------------------------------

    // Straight from the data at the device rate; fewer than n frames when a one-shot ends.
    std::size_t produceDirect(float* dst, std::size_t n)
    {
        std::size_t produced = 0;
        while (produced < n) {
            if (read >= frames) {
                if (!loopNow)
                    break;
                read = wrap(read, frames);
            }
            const std::size_t run = std::min<std::size_t>(n - produced, std::size_t(frames - read));
            convert(read, run, dst + 2 * produced, 2);
            read += int64_t(run);
            produced += run;
        }
        return produced;
    }

    void resetResampler()
    {
        speex_resampler_reset_mem(resampler);
        speex_resampler_skip_zeros(resampler);
    }

    std::size_t produceResampled(float* dst, std::size_t n, int deviceRate)
    {
        const int64_t lat = latency();
        std::size_t produced = 0;
        while (produced < n) {
            spx_uint32_t outLen = spx_uint32_t(std::min(n - produced, kChunk));
            int64_t need = int64_t(double(outLen) * curRate / deviceRate) + 2;
            if (!loopNow) {
                // A one-shot sound is followed by `lat` frames of silence so its end comes out.
                const int64_t avail = frames + lat - read;
                if (avail <= 0)
                    break;
                need = std::min(need, avail);
            }
            need = std::min<int64_t>(need, int64_t(kChunkIn));
            fillInput(read, std::size_t(need), in.data());
            spx_uint32_t inLen = spx_uint32_t(need);
            speex_resampler_process_interleaved_float(
                resampler, in.data(), &inLen, out.data(), &outLen);
            read += int64_t(inLen);
            const float* src = out.data();
            std::size_t got = outLen;
            if (discard > 0) {
                const std::size_t d = std::min<std::size_t>(got, std::size_t(discard));
                discard -= int64_t(d);
                src += d * std::size_t(rsChannels);
                got -= d;
            }
            float* o = dst + 2 * produced;
            if (rsChannels == 1) {
                for (std::size_t i = 0; i < got; ++i)
                    o[2 * i] = o[2 * i + 1] = src[i];
            } else {
                std::memcpy(o, src, got * 2 * sizeof(float));
            }
            produced += got;
            if (inLen == 0 && outLen == 0)
                break; // nothing moves: give up this block rather than spin
        }
        return produced;
    }

    // Brings the resampler (or its bypass) in line with the current rate.
    void chooseMode(int deviceRate)
    {
        const bool bypass = curRate == deviceRate && rateStepLeft == 0;
        if (bypass) {
            if (resampling) {
                // Carry on from the sample the resampler was sounding.
                read = rawCursor();
                resampling = false;
            }
            needReset = false;
            return;
        }
        if (rsIn != uint32_t(curRate) || rsOut != uint32_t(deviceRate)) {
            speex_resampler_set_rate(resampler, uint32_t(curRate), uint32_t(deviceRate));
            rsIn = uint32_t(curRate);
            rsOut = uint32_t(deviceRate);
        }
        if (!resampling) {
            resampling = true;
            resetResampler();
            floor = read;
            if (!needReset) {
                // Leaving the bypass mid-sound: feed the filter its history and drop what
                // comes out of it, so the first kept sample has a full window.
                const int64_t lat = latency();
                read -= lat;
                discard = std::llround(double(lat) * deviceRate / curRate);
            } else {
                discard = 0;
            }
        } else if (needReset) {
            resetResampler();
            floor = read;
            discard = 0;
        }
        needReset = false;
    }

    void endOneShot(uint32_t runSeen)
    {
        active = false;
        read = floor = 0;
        needReset = true;
        cursor.store(0, std::memory_order_release);
        // Fails only when the main thread played or stopped meanwhile; that command wins.
        run.compare_exchange_strong(runSeen, runSeen & ~1u, std::memory_order_acq_rel);
    }

    void mix(float* dst, std::size_t frames_, int deviceRate)
    {
        const uint32_t r = run.load(std::memory_order_acquire);
        if (!(r & 1u) || deviceRate <= 0) {
            active = false;
            return;
        }
        loopNow = looping.load(std::memory_order_relaxed);
        if (r != seenRun || !active) {
            seenRun = r;
            active = true;
            needReset = true;
            snapControls();
        } else {
            followControls();
        }
        int64_t seek = seekRequest.load(std::memory_order_acquire);
        if (seek >= 0) {
            read = floor = std::min(seek, frames - 1);
            needReset = true;
            cursor.store(read, std::memory_order_release);
            seekRequest.compare_exchange_strong(seek, -1, std::memory_order_acq_rel);
        }
        if (loopNow) {
            // Keep the counters near the data; the cursor stays where it is.
            const int64_t c = rawCursor();
            if (c >= frames) {
                const int64_t shift = (c / frames) * frames;
                read -= shift;
                floor -= shift;
            }
        }

        float* tmp = mixed.data();
        std::size_t done = 0;
        while (done < frames_) {
            std::size_t n = std::min(frames_ - done, kChunk);
            if (rateStepLeft > 0)
                n = std::min<std::size_t>(n, std::size_t(rateStepLeft));
            chooseMode(deviceRate);
            const std::size_t got
                = resampling ? produceResampled(tmp, n, deviceRate) : produceDirect(tmp, n);
            applyGains(tmp, got, dst + 2 * done);
            done += got;
            if (got < n) {
                if (!loopNow && rawCursor() >= frames) {
                    endOneShot(r);
                    return;
                }
                break;
            }
            if (rateStepLeft > 0) {
                rateStepLeft -= int(n);
                if (rateStepLeft == 0)
                    advanceRate();
            }
        }
        cursor.store(publicCursor(), std::memory_order_release);
    }
};

// --- Creation --------------------------------------------------------------------------------

CreateError StaticBuffer::check(const WaveFormat& f, std::size_t bytes)
{
    if (f.formatTag != 1)
        return CreateError::FormatTag;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        return CreateError::BitsPerSample;
    if (f.channels == 0)
        return CreateError::Channels;
    if (f.blockAlign != uint32_t(f.channels) * f.bitsPerSample / 8)
        return CreateError::BlockAlign;
    if (f.rate == 0)
        return CreateError::Rate;
    if (bytes < f.blockAlign)
        return CreateError::Size;
    return CreateError::None;
}

std::unique_ptr<StaticBuffer> StaticBuffer::create(const WaveFormat& f, std::size_t bytes)
{
    if (check(f, bytes) != CreateError::None)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->format = f;
    impl->bytes = bytes;
    impl->frames = int64_t(bytes / f.blockAlign);
    impl->channels = f.channels;
    impl->rsChannels = f.channels == 1 ? 1 : 2;
    // calloc hands large blocks out as fresh zero pages, so a 16-bit buffer starts silent
    // without its memory being written twice (once here, once by the fill).
    impl->data.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    if (!impl->data)
        return nullptr;
    if (f.bitsPerSample == 8)
        std::memset(impl->data.get(), 0x80, bytes);

    if (f.channels > 2) {
        // Front pair as is; centre into both; LFE left out; the rest alternate sides. Scaled
        // so that no side can sum past full scale.
        const int n = f.channels;
        impl->downmixLeft.assign(std::size_t(n), 0.0f);
        impl->downmixRight.assign(std::size_t(n), 0.0f);
        const float half = float(M_SQRT1_2);
        const bool hasCentre = n == 3 || n >= 5;
        for (int c = 0; c < n; ++c) {
            float& l = impl->downmixLeft[std::size_t(c)];
            float& r = impl->downmixRight[std::size_t(c)];
            if (c < 2)
                (c == 0 ? l : r) = 1.0f;
            else if (c == 2 && hasCentre)
                l = r = half;
            else if (c == 3 && n >= 6)
                continue;
            else if (n == 5 ? c % 2 == 1 : c % 2 == 0)
                l = half;
            else
                r = half;
        }
        float sumL = 0, sumR = 0;
        for (int c = 0; c < n; ++c) {
            sumL += impl->downmixLeft[std::size_t(c)];
            sumR += impl->downmixRight[std::size_t(c)];
        }
        const float scale = 1.0f / std::max({ sumL, sumR, 1.0f });
        for (int c = 0; c < n; ++c) {
            impl->downmixLeft[std::size_t(c)] *= scale;
            impl->downmixRight[std::size_t(c)] *= scale;
        }
    }

    const int32_t ownRate = int32_t(std::clamp<uint32_t>(f.rate, kRateMin, kRateMax));
    impl->rate.store(ownRate);

    // Size the resampler for the longest filter any rate can ask for, and mark it started,
    // so set_rate on the audio thread never reallocates.
    int err = 0;
    const spx_uint32_t ch = spx_uint32_t(impl->rsChannels);
    impl->resampler = speex_resampler_init(ch, kRateMax, kLowestDeviceRate, kQuality, &err);
    if (!impl->resampler || err != RESAMPLER_ERR_SUCCESS)
        return nullptr;
    {
        float silence[2] = { 0, 0 };
        float sink[64];
        spx_uint32_t inLen = 1, outLen = 32;
        speex_resampler_process_interleaved_float(impl->resampler, silence, &inLen, sink, &outLen);
        for (uint32_t factor : { 2u, 4u, 8u, 16u })
            speex_resampler_set_rate(
                impl->resampler, factor * kLowestDeviceRate - 1, kLowestDeviceRate);
    }
    const int deviceRate = Engine::instance().format().rate;
    speex_resampler_set_rate(impl->resampler, uint32_t(ownRate), uint32_t(deviceRate));
    impl->rsIn = uint32_t(ownRate);
    impl->rsOut = uint32_t(deviceRate);
    speex_resampler_reset_mem(impl->resampler);

    impl->in.assign(kChunkIn * ch, 0.0f);
    impl->out.assign(kChunk * ch, 0.0f);
    impl->mixed.assign(kChunk * 2, 0.0f);
    return std::unique_ptr<StaticBuffer>(new StaticBuffer(std::move(impl)));
}

StaticBuffer::StaticBuffer(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

StaticBuffer::~StaticBuffer()
{
    if (m_impl->attached)
        Engine::instance().detach(this);
}

const WaveFormat& StaticBuffer::format() const { return m_impl->format; }
std::size_t StaticBuffer::size() const { return m_impl->bytes; }

// --- Filling ---------------------------------------------------------------------------------

bool StaticBuffer::lock(std::size_t offset, std::size_t bytes, Regions& regions)
{
    Impl& m = *m_impl;
    if (m.locked || bytes == 0 || bytes > m.bytes || offset >= m.bytes || isPlaying())
        return false;
    // The callback must not read what is being written: after detach it no longer does.
    if (m.attached) {
        Engine::instance().detach(this);
        m.attached = false;
    }
    regions = {};
    regions.first = m.data.get() + offset;
    regions.firstSize = std::min(bytes, m.bytes - offset);
    if (regions.firstSize < bytes) {
        regions.second = m.data.get();
        regions.secondSize = bytes - regions.firstSize;
    }
    m.lockRegions = regions;
    m.locked = true;
    return true;
}

bool StaticBuffer::unlock(const Regions& regions)
{
    Impl& m = *m_impl;
    const Regions& l = m.lockRegions;
    if (!m.locked || regions.first != l.first || regions.firstSize != l.firstSize
        || regions.second != l.second || regions.secondSize != l.secondSize)
        return false;
    m.locked = false;
    return true;
}

// --- Controls --------------------------------------------------------------------------------

void StaticBuffer::setVolume(int32_t v)
{
    m_impl->volume.store(std::clamp(v, kVolumeMin, kVolumeMax), std::memory_order_relaxed);
}
int32_t StaticBuffer::volume() const { return m_impl->volume.load(std::memory_order_relaxed); }

void StaticBuffer::setPan(int32_t p)
{
    m_impl->pan.store(std::clamp(p, kPanMin, kPanMax), std::memory_order_relaxed);
}
int32_t StaticBuffer::pan() const { return m_impl->pan.load(std::memory_order_relaxed); }

void StaticBuffer::setFrequency(int32_t hz)
{
    m_impl->rate.store(std::clamp(hz, kRateMin, kRateMax), std::memory_order_relaxed);
}
int32_t StaticBuffer::frequency() const { return m_impl->rate.load(std::memory_order_relaxed); }

bool StaticBuffer::play(bool looping)
{
    Impl& m = *m_impl;
    if (m.locked)
        return false;
    m.looping.store(looping, std::memory_order_relaxed);
    if (!m.attached) {
        Engine::instance().attach(this);
        m.attached = true;
    }
    uint32_t r = m.run.load(std::memory_order_acquire);
    while (!(r & 1u)) {
        if (m.run.compare_exchange_weak(r, (r + 2u) | 1u, std::memory_order_acq_rel))
            break;
    }
    return true;
}

void StaticBuffer::stop()
{
    Impl& m = *m_impl;
    uint32_t r = m.run.load(std::memory_order_acquire);
    while (r & 1u) {
        if (m.run.compare_exchange_weak(r, (r + 2u) & ~1u, std::memory_order_acq_rel))
            break;
    }
}

bool StaticBuffer::isPlaying() const
{
    return (m_impl->run.load(std::memory_order_acquire) & 1u) != 0;
}

bool StaticBuffer::isLooping() const { return m_impl->looping.load(std::memory_order_relaxed); }

std::size_t StaticBuffer::position() const
{
    const Impl& m = *m_impl;
    int64_t f = m.seekRequest.load(std::memory_order_acquire);
    if (f < 0)
        f = m.cursor.load(std::memory_order_acquire);
    return std::size_t(f) * m.format.blockAlign;
}

void StaticBuffer::setPosition(std::size_t bytes)
{
    Impl& m = *m_impl;
    const int64_t frame = std::min<int64_t>(int64_t(bytes / m.format.blockAlign), m.frames - 1);
    m.seekRequest.store(frame, std::memory_order_release);
}

void StaticBuffer::mix(float* out, std::size_t frames, int deviceRate) noexcept
{
    m_impl->mix(out, frames, deviceRate);
}

} // namespace audio
