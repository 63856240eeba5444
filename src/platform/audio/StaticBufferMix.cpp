// The mixer side of StaticBuffer: everything here runs on the audio thread, so it never
// locks, allocates, logs or does I/O; create() has sized every buffer it uses.

#include "StaticBufferImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

    // Volume and pan move linearly over this many output frames (about 6 ms at 44.1 kHz).
    constexpr int kGainRampFrames = 256;
    // The rate moves in kRateSteps steps, one every kRateStepFrames output frames (about 6 ms
    // at 44.1 kHz in all). A step costs the resampler nothing, so the glide is fine-grained.
    constexpr int kRateSteps = 16;
    constexpr int kRateStepFrames = 16;

    using Impl = StaticBuffer::Impl;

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

void StaticBuffer::mix(float* out, std::size_t frames, int deviceRate) noexcept
{
    m_impl->mix(out, frames, deviceRate);
}

bool StaticBuffer::busy() const noexcept
{
    return (m_impl->run.load(std::memory_order_relaxed) & 1u) != 0;
}

// --- Sample access -------------------------------------------------------------------------

float Impl::sample(const uint8_t* p) const
{
    if (format.bitsPerSample == 8)
        return float(int(p[0]) - 128) * (1.0f / 128.0f);
    return float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32768.0f);
}

void Impl::convert(int64_t frame, std::size_t count, float* dst, int outChannels) const
{
    const std::size_t step = format.blockAlign;
    const std::size_t bps = format.bitsPerSample / 8;
    const uint8_t* p = data.get() + std::size_t(frame) * step;
    if (bps == 2 && channels <= 2) {
        // 16-bit mono and stereo, most sounds: one plain loop each, no per-sample branch.
        auto at = [p](std::size_t i) {
            return float(int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)))) * (1.0f / 32768.0f);
        };
        if (channels == 2) {
            for (std::size_t i = 0; i < 2 * count; ++i)
                dst[i] = at(i);
        } else if (outChannels == 1) {
            for (std::size_t i = 0; i < count; ++i)
                dst[i] = at(i);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                dst[2 * i] = dst[2 * i + 1] = at(i);
        }
        return;
    }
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

void Impl::fillInput(int64_t v, std::size_t n, float* dst) const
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

// --- The play cursor -----------------------------------------------------------------------

int64_t Impl::lookahead() const { return resampling ? resampler->inputLatency() : 0; }

int64_t Impl::delay() const { return resampling ? std::llround(resampler->delay()) : 0; }

int64_t Impl::rawCursor() const { return std::max(read - delay(), floor); }

int64_t Impl::publicCursor() const
{
    const int64_t c = rawCursor();
    return loopNow ? wrap(c, frames) : std::clamp<int64_t>(c, 0, frames);
}

// --- Controls ------------------------------------------------------------------------------

void Impl::computeTargets(int32_t vol, int32_t p)
{
    // Positive pan attenuates the left channel, negative the right.
    targetL = gainOf(vol - std::max(p, 0));
    targetR = gainOf(vol + std::min(p, 0));
}

void Impl::snapControls()
{
    seenVolume = volume.load(std::memory_order_relaxed);
    seenPan = pan.load(std::memory_order_relaxed);
    seenRate = rate.load(std::memory_order_acquire);
    computeTargets(seenVolume, seenPan);
    gainL = targetL;
    gainR = targetR;
    gainRamp = 0;
    curRate = rateTo = seenRate;
    rateStep = kRateSteps;
    rateStepLeft = 0;
}

void Impl::followControls()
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
    const int32_t r = rate.load(std::memory_order_acquire);
    if (r != seenRate) {
        seenRate = r;
        rateFrom = curRate;
        rateTo = r;
        rateStep = 0;
        advanceRate();
    }
}

void Impl::advanceRate()
{
    ++rateStep;
    curRate = rateFrom + int32_t(int64_t(rateTo - rateFrom) * rateStep / kRateSteps);
    rateStepLeft = rateStep < kRateSteps ? kRateStepFrames : 0;
}

void Impl::applyGains(const float* src, std::size_t n, float* dst)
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

// --- Producing frames ----------------------------------------------------------------------

std::size_t Impl::produceDirect(float* dst, std::size_t n)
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

std::size_t Impl::produceResampled(float* dst, std::size_t n, int deviceRate)
{
    const int64_t lat = lookahead();
    std::size_t produced = 0;
    while (produced < n) {
        std::size_t outLen = std::min(n - produced, kChunk);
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
        std::size_t inLen = std::size_t(need);
        resampler->process(in.data(), inLen, out.data(), outLen);
        read += int64_t(inLen);
        const float* src = out.data();
        const std::size_t got = outLen;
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

void Impl::chooseMode(int deviceRate)
{
    // Without a resampler (only when the device rate changed under a playing buffer) the
    // sound goes on at the device rate rather than stopping.
    const bool bypass = (curRate == deviceRate && rateStepLeft == 0) || !resampler;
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
        resampler->setRates(curRate, deviceRate);
        rsIn = uint32_t(curRate);
        rsOut = uint32_t(deviceRate);
    }
    if (!resampling) {
        resampling = true;
        floor = read;
        if (!needReset) {
            // Leaving the bypass mid-sound: the filter gets the frames before as its history,
            // so its first output is the next frame with a full window.
            const int64_t lat = resampler->inputLatency();
            read -= lat;
            resampler->reset(double(lat));
        } else {
            resampler->reset();
        }
    } else if (needReset) {
        resampler->reset();
        floor = read;
    }
    needReset = false;
}

void Impl::endOneShot(uint32_t runSeen)
{
    active = false;
    read = floor = 0;
    needReset = true;
    cursor.store(0, std::memory_order_release);
    // Fails only when the main thread played or stopped meanwhile; that command wins.
    run.compare_exchange_strong(runSeen, runSeen & ~1u, std::memory_order_acq_rel);
}

// --- Mixing --------------------------------------------------------------------------------

void Impl::mix(float* dst, std::size_t frames_, int deviceRate)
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
    if (!resampler) {
        resampler = builtResampler.load(std::memory_order_acquire);
        if (resampler) {
            rsIn = builtIn;
            rsOut = builtOut;
        }
    }
    int64_t seek = seekRequest.load(std::memory_order_acquire);
    if (seek >= 0) {
        read = floor = std::min(seek, frames - 1);
        needReset = true;
        cursor.store(read, std::memory_order_release);
        seekRequest.compare_exchange_strong(seek, -1, std::memory_order_acq_rel);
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
    // A sound that ends exactly with this block is over now, not one callback later:
    // its position never reads as the buffer's size.
    if (!loopNow && rawCursor() >= frames) {
        endOneShot(r);
        return;
    }
    if (loopNow) {
        // Bring the counters back into the pass being played, so that looping switched off
        // before the next block plays this pass out rather than ending at once.
        const int64_t c = rawCursor();
        if (c >= frames) {
            const int64_t shift = (c / frames) * frames;
            read -= shift;
            floor -= shift;
        }
    }
    cursor.store(publicCursor(), std::memory_order_release);
}

} // namespace audio
