#include "CdSource.h"

#include <algorithm>

namespace cdaudio {

namespace {

    constexpr float kScale = 1.0f / 32768.0f; // exact both ways, so 44100 Hz plays bit for bit

    // Serial numbers compare modulo 2^32.
    constexpr bool before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

} // namespace

CdSource::CdSource(CdShared& shared, int deviceRate)
    : m_shared(shared)
    , m_deviceRate(deviceRate)
    , m_resampler(kSampleRate, deviceRate)
{
    const uint64_t request = shared.request.load(std::memory_order_acquire);
    m_generation = generationOf(request);
    m_from = m_next = cdaudio::frameOf(request);
}

void CdSource::adopt(uint64_t request) noexcept
{
    m_generation = generationOf(request);
    m_from = m_next = cdaudio::frameOf(request);
    m_ended = false;
    m_started = false;
    m_resampler.restart();
}

void CdSource::publish() noexcept
{
    int64_t position = m_next;
    if (m_resampler.resamples() && !m_ended)
        position = std::max(m_from, m_next - m_resampler.pending());
    m_shared.played.store(pack(m_generation, position), std::memory_order_release);
}

bool CdSource::holds(std::size_t needed) const noexcept
{
    std::size_t have = 0;
    for (std::size_t i = 0; have < needed; ++i) {
        const Sector* sector = m_shared.ring.at(i);
        if (!sector)
            return false;
        if (before(sector->generation, m_generation))
            continue;
        if (sector->generation != m_generation)
            return false;
        const int64_t first = std::max(m_next, int64_t(sector->lba) * kFramesPerSector);
        const int64_t end = int64_t(sector->lba + 1) * kFramesPerSector;
        if (end > first)
            have += std::size_t(end - first);
    }
    return true;
}

std::size_t CdSource::pull(float* dst, std::size_t frames) noexcept
{
    SectorRing& ring = m_shared.ring;
    std::size_t done = 0;
    while (done < frames) {
        const Sector* sector = ring.front();
        if (!sector)
            break;
        if (before(sector->generation, m_generation)) {
            ring.pop(); // read for a request the UI has replaced
            continue;
        }
        if (sector->generation != m_generation)
            break; // read for a request this callback has not seen yet
        const int64_t first = int64_t(sector->lba) * kFramesPerSector;
        const int64_t end = first + kFramesPerSector;
        if (end <= m_next) {
            ring.pop();
            continue;
        }
        m_next = std::max(m_next, first); // the reader stepped over a data track
        const auto offset = std::size_t(m_next - first);
        const std::size_t n = std::min(frames - done, std::size_t(kFramesPerSector) - offset);
        const int16_t* in = sector->frames + 2 * offset;
        float* o = dst + 2 * done;
        for (std::size_t i = 0; i < 2 * n; ++i)
            o[i] = float(in[i]) * kScale;
        done += n;
        m_next += int64_t(n);
        if (m_next >= end)
            ring.pop();
    }
    return done;
}

bool CdSource::busy() const noexcept
{
    return m_shared.playing.load(std::memory_order_acquire) && !m_ended;
}

void CdSource::mix(float* out, std::size_t frames, int deviceRate) noexcept
{
    const bool playing = m_shared.playing.load(std::memory_order_acquire);
    const uint64_t request = m_shared.request.load(std::memory_order_acquire);
    if (generationOf(request) != m_generation)
        adopt(request);
    // Loaded before the ring is looked at: once it says done, every sector is in the ring.
    const bool readerDone = m_shared.readDone.load(std::memory_order_acquire) == m_generation;
    // A request sounds once the ring holds a whole period of it: after a seek the ring may
    // have had room for a sector of the new place only, and a start that broke off after it
    // would be heard as a click. Waiting costs one period.
    const std::size_t needed = m_resampler.resamples()
        ? frames * kSampleRate / std::size_t(deviceRate) + 1 + std::size_t(m_resampler.latency())
        : frames;
    const bool idle = !playing || m_ended || deviceRate != m_deviceRate;
    if (idle || (!m_started && !readerDone && !holds(needed))) {
        // Sectors of replaced requests go at once, so the reader can refill for the new one.
        while (const Sector* s = m_shared.ring.front()) {
            if (!before(s->generation, m_generation))
                break;
            m_shared.ring.pop();
        }
        publish();
        return;
    }

    const auto fromRing = [this](float* dst, std::size_t n) { return pull(dst, n); };
    const auto never = [] { return false; }; // a dry ring is an underrun or the end, not a tail
    const std::size_t done = m_resampler.mix(out, frames, never, fromRing).frames;
    m_started = m_started || done > 0;
    if (done < frames) {
        if (readerDone && !m_shared.ring.front())
            m_ended = true;
        else if (m_started)
            m_shared.underruns.fetch_add(1, std::memory_order_relaxed);
    }
    publish();
    if (m_ended)
        m_shared.ended.store(m_generation, std::memory_order_release);
}

} // namespace cdaudio
