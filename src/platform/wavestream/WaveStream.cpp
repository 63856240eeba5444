/*
 * Decodes a sound file into a ring of stereo blocks on a reader thread and hands the frames to the
 * render side without a lock. startAt() leaves a request under m_mutex; run() takes it, moveTo()
 * places the file, and decodeBlock() tags the blocks that follow with the request's epoch. peek()
 * drops blocks of older epochs and returns frames of the one asked for. The two sides share the
 * ring through m_head, which the decoding side advances, and m_tail, which peek() advances.
 */
#include "platform/wavestream/WaveStream.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unistd.h>
#include <vector>

namespace wavestream {

namespace {

    constexpr std::size_t kDecodeSamples = 32768; // the decode buffer, in samples
    // How often a reader whose ring is full looks whether the render side has made room; more
    // often when the ring holds nothing of the reading asked for.
    constexpr auto kRefillInterval = std::chrono::milliseconds(20);
    constexpr auto kStarvedInterval = std::chrono::milliseconds(1);

    // Every stream alive, for tests that render by hand.
    std::mutex g_streamsMutex;
    std::vector<WaveStream*> g_streams;

} // namespace

// The first block is decoded on the calling thread before the reader exists, since the file and
// the head belong to the reader once it runs. The decode buffer holds at least one sample per
// channel, so a read always has room for a whole frame.
WaveStream::WaveStream(SNDFILE* file, platform::files::UniqueFd fd, int channels, bool canSeek)
    : m_file(file)
    , m_fd(std::move(fd))
    , m_channels(channels)
    , m_canSeek(canSeek)
    , m_decodedSamples(std::max(kDecodeSamples, std::size_t(channels)))
    , m_decoded(std::make_unique_for_overwrite<float[]>(m_decodedSamples))
    , m_blocks(std::make_unique_for_overwrite<Block[]>(kSlots))
{
    decodeBlock(kFirstEpoch);
    m_reader = std::thread([this] { run(); });
    std::lock_guard lock(g_streamsMutex);
    g_streams.push_back(this);
}

// Leaving g_streams comes first: waitUntilAllBuffered() holds that lock while it waits, so a
// stream it is waiting on cannot go away under it. The quit flag is set under m_mutex, or the
// reader could test it, miss the notification and sleep on. The file is closed after the join
// because the reader uses it until then.
WaveStream::~WaveStream()
{
    {
        std::lock_guard lock(g_streamsMutex);
        g_streams.erase(std::find(g_streams.begin(), g_streams.end(), this));
    }
    {
        std::lock_guard lock(m_mutex);
        m_quitting.store(true, std::memory_order_release);
    }
    m_wake.notify_all();
    m_reader.join();
    if (m_file)
        sf_close(m_file);
}

uint32_t WaveStream::startAt(int64_t frame)
{
    // A new stream holds epoch 1 from frame 0: the first startAt(0) returns 1 without a seek, a
    // second one returns 2 and seeks back.
    if (!m_epochUsed && frame == m_epochStart) {
        m_epochUsed = true;
        return m_epoch;
    }
    ++m_epoch;
    m_epochStart = frame;
    m_epochUsed = true;
    {
        // Epoch and frame change together under the lock the reader takes them with. Of two quick
        // requests the reader may see just the later, so an epoch can pass without a block in the
        // ring.
        std::lock_guard lock(m_mutex);
        m_requestEpoch = m_epoch;
        m_requestFrame = frame;
        m_requested.store(true, std::memory_order_release);
    }
    m_wake.notify_all();
    return m_epoch;
}

const float* WaveStream::peek(
    uint32_t epoch, int64_t frame, std::size_t& frames, bool& ended) noexcept
{
    frames = 0;
    ended = false;
    for (;;) {
        // Relaxed, as the tail is written on this side; the acquire on the head makes the samples
        // of a published block visible here.
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return nullptr;
        const Block& b = m_blocks[tail % kSlots];
        // The signed difference keeps the order when the epoch wraps: 1 minus 0xFFFFFFFF gives 2,
        // a later reading.
        const auto age = int32_t(b.epoch - epoch);
        if (age > 0)
            return nullptr; // a later reading, for a play not applied yet
        if (age == 0) {
            // The end block is not released here, so further calls for this epoch keep reporting
            // the end.
            if (b.end) {
                ended = true;
                return nullptr;
            }
            if (frame < b.start + int64_t(b.count)) {
                if (frame < b.start)
                    return nullptr;
                // For a block of 4096 frames from 4096 on, frame 5000 leaves 3192 frames and
                // starts 1808 samples into the block.
                frames = std::size_t(b.start + int64_t(b.count) - frame);
                return b.samples + 2 * (frame - b.start);
            }
        }
        // From here the reader may overwrite the slot, so a pointer returned earlier into this
        // block is no longer valid.
        m_tail.store(tail + 1, std::memory_order_release);
    }
}

// Clearing m_idle and setting m_poked makes the reader try the ring once more, even if it was just
// going idle; the wait ends when that further pass has found nothing to do.
void WaveStream::waitUntilBuffered()
{
    std::unique_lock lock(m_mutex);
    m_idle = false;
    m_poked = true;
    m_wake.notify_all();
    m_progress.wait(lock, [this] { return m_idle && !m_poked && !seekRequested(); });
}

void WaveStream::run()
{
    uint32_t epoch = kFirstEpoch;
    std::unique_lock lock(m_mutex);
    while (!m_quitting.load(std::memory_order_acquire)) {
        // One block is decoded per turn, so a request waits for at most the block in progress. The
        // flag is cleared before moveTo(), so that a request arriving during the move sets it
        // again and interrupts it.
        if (seekRequested()) {
            epoch = m_requestEpoch;
            const int64_t frame = m_requestFrame;
            m_requested.store(false, std::memory_order_release);
            lock.unlock();
            moveTo(frame);
            lock.lock();
            continue;
        }
        lock.unlock();
        const bool more = decodeBlock(epoch);
        lock.lock();
        if (more)
            continue;
        m_idle = true;
        m_progress.notify_all();
        const auto woken = [this] { return m_poked || interrupted(); };
        // At the end of the file only a request, a quit or a poke gives more work. Otherwise the
        // wait is timed, because peek() frees slots without notifying.
        if (m_atEnd)
            m_wake.wait(lock, woken);
        else
            m_wake.wait_for(lock,
                m_head.load(std::memory_order_relaxed) == m_epochHead ? kStarvedInterval
                                                                      : kRefillInterval,
                woken);
        m_idle = false;
        m_poked = false;
    }
}

// The duplicate shares its file offset with m_fd, hence the rewind to 0. The last argument of
// sf_open_fd() lets sf_close() close the duplicate, while m_fd stays open for the next time.
bool WaveStream::reopen()
{
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
    const int fd = ::dup(m_fd.get());
    if (fd < 0)
        return false;
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return false;
    }
    SF_INFO info {};
    m_file = sf_open_fd(fd, SFM_READ, &info, 1);
    return m_file && info.channels == m_channels;
}

// After a failure m_file is null and decodeBlock() publishes an end block, so the play ends
// instead of waiting. An interrupted move keeps the file open.
bool WaveStream::moveTo(int64_t frame)
{
    m_next = frame;
    m_atEnd = false;
    m_epochHead = m_head.load(std::memory_order_relaxed);
    if (m_canSeek && m_file && sf_seek(m_file, frame, SEEK_SET) == frame)
        return true;
    // No seeking in this encoding (GSM 6.10): from the start, reading forward.
    if (!reopen()) {
        if (m_file)
            sf_close(m_file);
        m_file = nullptr;
        return false;
    }
    // Reads forward in buffer-sized steps: with one channel, frame 40000 takes reads of 32768 and
    // 7232 frames.
    const auto step = sf_count_t(m_decodedSamples / std::size_t(m_channels));
    for (int64_t at = 0; at < frame;) {
        if (interrupted())
            return false; // a newer request moves the reader again, or the stream goes
        const sf_count_t n
            = sf_readf_float(m_file, m_decoded.get(), std::min<sf_count_t>(step, frame - at));
        if (n <= 0) {
            sf_close(m_file);
            m_file = nullptr; // the file ends before `frame`: no frames from there on
            return false;
        }
        at += n;
    }
    return true;
}

bool WaveStream::decodeBlock(uint32_t epoch)
{
    if (m_atEnd)
        return false;
    const std::size_t head = m_head.load(std::memory_order_relaxed);
    const std::size_t tail = m_tail.load(std::memory_order_acquire);
    // Stops when no slot is free or when kAhead blocks of this reading are unread. After a seek at
    // head 64 with 64 old blocks unread, the new reading can still fill slots up to head 128.
    if (head - tail == kSlots || head - std::max(tail, m_epochHead) >= kAhead)
        return false;
    Block& b = m_blocks[head % kSlots];
    b.epoch = epoch;
    b.start = m_next;
    b.count = 0;
    // More than two channels fold into stereo, the extra ones at -6 dB.
    const float extraGain = 0.5f;
    // Keeps the fold within full scale: with six channels norm is 1/3, and a front channel and
    // four extras all at 1 give (1 + 0.5 * 4) / 3 = 1.
    const float norm = m_channels > 2 ? 1.0f / (1.0f + extraGain * float(m_channels - 2)) : 1.0f;
    const std::size_t step = m_decodedSamples / std::size_t(m_channels);
    while (m_file && b.count < kBlockFrames) {
        const auto want = sf_count_t(std::min(step, kBlockFrames - b.count));
        const sf_count_t n = sf_readf_float(m_file, m_decoded.get(), want);
        if (n <= 0)
            break;
        // A float file may hold anything: what is not a number is silence, and overs clip at
        // full scale here, before the resampler, so that nothing it sums can overflow.
        float* decoded = m_decoded.get();
        for (std::size_t i = 0; i < std::size_t(n) * std::size_t(m_channels); ++i)
            decoded[i] = std::isfinite(decoded[i]) ? std::clamp(decoded[i], -1.0f, 1.0f) : 0.0f;
        float* out = b.samples + 2 * b.count;
        for (sf_count_t i = 0; i < n; ++i) {
            const float* f = m_decoded.get() + std::size_t(i) * std::size_t(m_channels);
            float left = f[0], right = m_channels > 1 ? f[1] : f[0];
            if (m_channels > 2) {
                float extra = 0;
                for (int ch = 2; ch < m_channels; ++ch)
                    extra += f[ch];
                left = (left + extraGain * extra) * norm;
                right = (right + extraGain * extra) * norm;
            }
            *out++ = left;
            *out++ = right;
        }
        b.count += std::size_t(n);
        if (n < want)
            break;
    }
    // The end is a block of its own: a file of 5000 frames gives blocks of 4096 and 904 frames,
    // then an empty one starting at 5000.
    b.end = b.count == 0;
    m_next += int64_t(b.count);
    m_atEnd = b.end;
    // Publishes the block; its fields and samples must be written before this store.
    m_head.store(head + 1, std::memory_order_release);
    return true;
}

void WaveStream::waitUntilAllBuffered()
{
    std::lock_guard lock(g_streamsMutex);
    for (WaveStream* stream : g_streams)
        stream->waitUntilBuffered();
}

} // namespace wavestream
