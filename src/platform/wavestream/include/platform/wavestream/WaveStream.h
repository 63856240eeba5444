#pragma once
// A WAV file decoded ahead of the player on its own reader thread into a fixed ring of blocks
// of stereo float, so that memory stays the ring's whatever the file's size. The reader fills
// the ring, the render side reads it; neither waits for the other.

#include "platform/files/UniqueFd.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

typedef struct sf_private_tag SNDFILE;

namespace wavestream {

class WaveStream {
public:
    static constexpr std::size_t kBlockFrames = 4096;
    static constexpr std::size_t kAhead = 64; // blocks decoded ahead: 2 MiB, 6 s at 44100 Hz
    // Twice that, so that after a seek the new reading has room while the render side has
    // not yet let go of the old one.
    static constexpr std::size_t kSlots = 2 * kAhead;

    // Takes `file` (read from its first frame) and `fd`, the descriptor it reads, kept to
    // reopen files that cannot seek. `channels` is the file's; more than two fold into stereo.
    // Decodes the first block before it returns, so that a play from the start sounds at once.
    WaveStream(SNDFILE* file, platform::files::UniqueFd fd, int channels, bool canSeek);
    ~WaveStream();
    WaveStream(const WaveStream&) = delete;
    WaveStream& operator=(const WaveStream&) = delete;

    // UI thread: the reading that a play from `frame` is to take its frames from, as an epoch
    // number for the render side. The reading the stream already has is used when it starts
    // there and no play has taken frames from it yet; otherwise the reader seeks.
    uint32_t startAt(int64_t frame);

    // Render side: the decoded frames of `epoch` from `frame` on, up to the end of the block
    // that holds them; null with `frames` 0 while the reader has not got there. `ended` tells
    // that the file has no frames from `frame` on. Blocks before `frame` are released.
    const float* peek(uint32_t epoch, int64_t frame, std::size_t& frames, bool& ended) noexcept;

    // Tests: waits until the reader has done all it can for now (its ring is full, or the
    // file is read to the end) after the last request.
    void waitUntilBuffered();
    // Tests: the same for every stream alive.
    static void waitUntilAllBuffered();

private:
    struct Block {
        uint32_t epoch = 0;
        bool end = false; // no frames from `start` on
        int64_t start = 0;
        std::size_t count = 0;
        float samples[2 * kBlockFrames];
    };

    void run();
    bool moveTo(int64_t frame);
    bool reopen();
    // Decodes the next block into the ring; false when the ring is full.
    bool decodeBlock(uint32_t epoch);
    bool seekRequested() const { return m_requested.load(std::memory_order_acquire); }
    // A newer request or the stream's end: long work on the reader gives up.
    bool interrupted() const
    {
        return seekRequested() || m_quitting.load(std::memory_order_acquire);
    }

    SNDFILE* m_file; // reader thread only, once it runs
    const platform::files::UniqueFd m_fd;
    const int m_channels;
    const bool m_canSeek;
    const std::size_t m_decodedSamples;
    std::unique_ptr<float[]> m_decoded; // frames in the file's own channels
    int64_t m_next = 0; // the frame the reader decodes next
    bool m_atEnd = false; // reader: the file gave no more frames

    // The ring: the reader owns the slots from head to tail + kSlots.
    std::unique_ptr<Block[]> m_blocks;
    std::size_t m_epochHead = 0; // reader: the slot where its current reading began
    std::atomic<std::size_t> m_head { 0 };
    std::atomic<std::size_t> m_tail { 0 };

    // UI to reader.
    std::mutex m_mutex;
    std::condition_variable m_wake; // a request, a quit, or a test waiting
    std::condition_variable m_progress; // the reader published or went idle
    std::atomic<bool> m_requested { false };
    std::atomic<bool> m_quitting { false };
    bool m_idle = false;
    bool m_poked = false; // a test asks the reader to look at the ring again
    uint32_t m_requestEpoch = 0;
    int64_t m_requestFrame = 0;

    // UI thread only: the reading in the ring and whether a play has taken from it.
    static constexpr uint32_t kFirstEpoch = 1; // the reading from the first frame, at open
    uint32_t m_epoch = kFirstEpoch;
    int64_t m_epochStart = 0;
    bool m_epochUsed = false;

    std::thread m_reader;
};

} // namespace wavestream
