// The control side of StaticBuffer: creation, filling and the controls, all on the main
// thread. What the mixer needs reaches it through the atomics in StaticBufferImpl.h.

#include "platform/audio/StaticBuffer.h"

#include "StaticBufferImpl.h"
#include "platform/audio/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

    // The lowest device rate the resampler is sized for at creation, so that every rate the
    // slider reaches stays within its history on the audio thread.
    constexpr uint32_t kLowestDeviceRate = 8000;

} // namespace

// --- Creation --------------------------------------------------------------------------------

CreateError StaticBuffer::check(const WaveFormat& f, std::size_t bytes)
{
    if (f.formatTag != 1)
        return CreateError::FormatTag;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        return CreateError::BitsPerSample;
    if (f.channels == 0)
        return CreateError::Channels;
    // With the channel count and sample width already checked, this also proves blockAlign is not
    // zero, which the divisions by it in create() and setPosition() need.
    if (f.blockAlign != uint32_t(f.channels) * f.bitsPerSample / 8)
        return CreateError::BlockAlign;
    if (f.rate == 0)
        return CreateError::Rate;
    // At least one whole frame, so that frames - 1 is a valid position in setPosition().
    if (bytes < f.blockAlign)
        return CreateError::Size;
    return CreateError::None;
}

// Does all the allocation and the downmix setup in an Impl first and wraps it last, so a failure
// returns null with nothing attached to the engine.
std::unique_ptr<StaticBuffer> StaticBuffer::create(const WaveFormat& f, std::size_t bytes)
{
    if (check(f, bytes) != CreateError::None)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->format = f;
    impl->bytes = bytes;
    // A trailing partial frame is not counted: 1001 bytes of 4-byte frames give 250 frames.
    impl->frames = int64_t(bytes / f.blockAlign);
    impl->channels = f.channels;
    impl->rsChannels = f.channels == 1 ? 1 : 2;
    impl->data.reset(static_cast<uint8_t*>(std::malloc(bytes)));
    if (!impl->data)
        return nullptr;
    // malloc leaves the memory uninitialised, so the whole buffer starts out as unset; lock()
    // takes ranges off this list and play() silences what is left.
    impl->unset.emplace_back(0, bytes);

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
        // For six channels each side sums to 1 + 0.707 + 0.707 = 2.414, so every weight is
        // multiplied by about 0.414. Both sides share one scale, which keeps their balance.
        const float scale = 1.0f / std::max({ sumL, sumR, 1.0f });
        for (int c = 0; c < n; ++c) {
            impl->downmixLeft[std::size_t(c)] *= scale;
            impl->downmixRight[std::size_t(c)] *= scale;
        }
    }

    // Only the playing rate is clamped; format() still reports the rate the caller gave.
    const int32_t ownRate = int32_t(std::clamp<uint32_t>(f.rate, kRateMin, kRateMax));
    impl->rate.store(ownRate);

    if (!impl->needResampler(ownRate))
        return nullptr;

    const auto ch = std::size_t(impl->rsChannels);
    impl->in.assign(Impl::kChunkIn * ch, 0.0f);
    impl->out.assign(Impl::kChunk * ch, 0.0f);
    impl->mixed.assign(Impl::kChunk * 2, 0.0f);
    return std::unique_ptr<StaticBuffer>(new StaticBuffer(std::move(impl)));
}

// Builds the resampler the first time the wanted rate differs from the device's, and keeps it for
// the buffer's life. It allocates, so it is called from create(), setRate() and play(), before the
// mixer can need the result.
bool StaticBuffer::Impl::needResampler(int32_t rateWanted)
{
    if (builtResampler.load(std::memory_order_relaxed)
        || rateWanted == Engine::instance().format().rate)
        return true;
    // Sized for the longest filter any rate can ask for, so that no rate change on the audio
    // thread needs more (a device below the lowest rate gets its ratio clamped).
    auto owned
        = std::make_unique<Resampler>(rsChannels, Resampler::maxRatio(kRateMax, kLowestDeviceRate));
    builtIn = uint32_t(rateWanted);
    builtOut = uint32_t(Engine::instance().format().rate);
    owned->setRates(builtIn, builtOut);
    Resampler* r = owned.get();
    ownedResampler = std::move(owned);
    // Published last: a thread that loads this pointer with acquire also sees the finished
    // resampler and the builtIn and builtOut rates it was set to.
    builtResampler.store(r, std::memory_order_release);
    return true;
}

// Takes [offset, offset + count) out of the unset ranges, splitting a range that sticks out on
// both sides: with [0, 1000) unset, forgetting 200 bytes at 300 leaves [0, 300) and [500, 1000).
void StaticBuffer::Impl::forget(std::size_t offset, std::size_t count)
{
    const std::size_t end = offset + count;
    std::vector<std::pair<std::size_t, std::size_t>> left;
    for (const auto& [from, to] : unset) {
        if (to <= offset || from >= end) {
            left.emplace_back(from, to);
            continue;
        }
        if (from < offset)
            left.emplace_back(from, offset);
        if (to > end)
            left.emplace_back(end, to);
    }
    unset = std::move(left);
}

void StaticBuffer::Impl::silenceUnset()
{
    // 8-bit samples are unsigned with their midpoint at 0x80; 16-bit ones are signed around 0.
    const int silence = format.bitsPerSample == 8 ? 0x80 : 0;
    for (const auto& [from, to] : unset)
        std::memset(data.get() + from, silence, to - from);
    unset.clear();
}

StaticBuffer::StaticBuffer(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

StaticBuffer::~StaticBuffer()
{
    // Must come before m_impl is destroyed: detach() swaps the source list under the device lock,
    // so once it returns the callback no longer uses this buffer.
    if (m_impl->attached)
        Engine::instance().detach(this);
}

const WaveFormat& StaticBuffer::format() const { return m_impl->format; }
std::size_t StaticBuffer::size() const { return m_impl->bytes; }

// --- Filling ---------------------------------------------------------------------------------

bool StaticBuffer::lock(std::size_t offset, std::size_t bytes, Regions& regions)
{
    Impl& m = *m_impl;
    // One lock at a time, and none while playing. A length above the buffer's size is refused, so
    // the wrapped part cannot run into the first one.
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
    // The range wraps round the end: 300 bytes at offset 800 of a 1000-byte buffer give 200 bytes
    // at 800 and 100 at the start.
    if (regions.firstSize < bytes) {
        regions.second = m.data.get();
        regions.secondSize = bytes - regions.firstSize;
    }
    // Bytes count as filled from the moment they are locked, so play() will not overwrite them
    // with silence.
    m.forget(offset, regions.firstSize);
    m.forget(0, regions.secondSize);
    m.lockRegions = regions;
    m.locked = true;
    return true;
}

bool StaticBuffer::unlock(const Regions& regions)
{
    Impl& m = *m_impl;
    const Regions& l = m.lockRegions;
    // The caller must hand back exactly the regions lock() gave; anything else leaves the buffer
    // locked, and play() refuses a locked buffer.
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

void StaticBuffer::setRate(int32_t hz)
{
    const int32_t rate = std::clamp(hz, kRateMin, kRateMax);
    m_impl->needResampler(rate);
    // Release: the mixer that sees the rate sees its resampler.
    m_impl->rate.store(rate, std::memory_order_release);
}
int32_t StaticBuffer::frequency() const { return m_impl->rate.load(std::memory_order_relaxed); }

bool StaticBuffer::play(bool looping)
{
    Impl& m = *m_impl;
    if (m.locked)
        return false;
    // Comes before the buffer is attached or marked as running, while the mixer has no reason to
    // read the data.
    m.silenceUnset();
    // The device may have been opened at another rate since the buffer was made.
    if (!m.needResampler(m.rate.load(std::memory_order_relaxed)))
        return false;
    m.looping.store(looping, std::memory_order_relaxed);
    Engine& engine = Engine::instance();
    if (!m.attached) {
        engine.attach(this);
        m.attached = true;
    }
    // The low bit of run means playing and the bits above it count starts and stops: a start takes
    // 4 to 7, the next stop takes 7 to 8. A buffer already playing keeps its value and its place,
    // and only the looping flag changes.
    uint32_t r = m.run.load(std::memory_order_acquire);
    while (!(r & 1u)) {
        if (m.run.compare_exchange_weak(r, (r + 2u) | 1u, std::memory_order_acq_rel))
            break;
    }
    // Woken last, because a reopened device calls back at once and should find this source
    // attached and running. wake() also returns true when the engine is not open, so false means a
    // suspended device could not be reopened.
    if (!engine.wake()) {
        stop();
        return false;
    }
    return true;
}

// Clears the playing bit but leaves the buffer attached and its position alone; lock() or the
// destructor detaches it.
void StaticBuffer::stop()
{
    Impl& m = *m_impl;
    uint32_t r = m.run.load(std::memory_order_acquire);
    while (r & 1u) {
        // A failed exchange reloads r, so the loop also ends if the playing bit was cleared
        // meanwhile.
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
    // A seek still waiting to be taken up wins over the cursor, so a position just set reads back
    // at once. A negative value means none is waiting.
    int64_t f = m.seekRequest.load(std::memory_order_acquire);
    if (f < 0)
        f = m.cursor.load(std::memory_order_acquire);
    return std::size_t(f) * m.format.blockAlign;
}

void StaticBuffer::setPosition(std::size_t bytes)
{
    Impl& m = *m_impl;
    // Rounds down to a whole frame and stops at the last one: with 1000 frames of 4 bytes, 10
    // becomes frame 2 and reads back as 8, while 5000 becomes frame 999.
    const int64_t frame = std::min<int64_t>(int64_t(bytes / m.format.blockAlign), m.frames - 1);
    m.seekRequest.store(frame, std::memory_order_release);
}

} // namespace audio
