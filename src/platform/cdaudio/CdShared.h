#pragma once
// What the UI thread, the reader thread and the engine's callback share. Single values travel
// as atomics; the reader and the UI also share one mutex, which the callback never takes and
// the reader never holds while it talks to the disc.

#include "SectorRing.h"
#include "platform/cdaudio/Disc.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace cdaudio {

constexpr std::size_t kRingSectors = 256; // about 3.4 s of sound

// A generation and a frame packed into one word, so that a reader never sees one without
// the other. Frames count from the disc's start (44100 per second).
constexpr uint64_t pack(uint32_t generation, int64_t frame)
{
    return uint64_t(generation) << 32 | uint64_t(uint32_t(frame));
}
constexpr uint32_t generationOf(uint64_t packed) { return uint32_t(packed >> 32); }
constexpr int64_t frameOf(uint64_t packed) { return int64_t(packed & 0xFFFFFFFFu); }
constexpr uint32_t lowWordOf(uint64_t packed) { return uint32_t(packed); }

struct CdShared {
    SectorRing ring { kRingSectors };

    // UI -> callback. The UI stores `request` before `playing`; the callback loads them in
    // the other order, so a play never sounds a sector of the request before it.
    std::atomic<uint64_t> request { 0 }; // generation, first frame to play
    std::atomic<bool> playing { false };
    // Reader -> callback: the generation whose last sector is in the ring.
    std::atomic<uint32_t> readDone { 0 };
    // Reader -> diagnostics: why it waits, with the generation it reads for.
    enum ReaderWait : uint32_t {
        Reading = 0,
        Resting = 1, // the ring was full of this request (but for the slots kept for the next one)
        Blocked = 2, // sectors of an older request fill the ring until the engine drops them
    };
    std::atomic<uint64_t> readerWait { 0 }; // pack(generation, ReaderWait)
    std::atomic<std::size_t> blockedAt { 0 }; // ring.popped() when it was Blocked
    // Callback -> UI.
    std::atomic<uint64_t> played { 0 }; // generation it plays, next frame it plays
    std::atomic<uint32_t> ended { 0 }; // generation that played to its end
    std::atomic<uint64_t> underruns { 0 };

    // UI <-> reader, under `mutex`.
    std::mutex mutex;
    std::condition_variable wake; // the UI changed something the reader acts on
    struct {
        uint32_t generation = 0;
        int64_t fromFrame = 0;
        int32_t toLba = 0; // the reader stops before this sector
        bool eject = false;
        bool closeTray = false;
        bool quit = false;
    } command;
    struct {
        DiscState state = DiscState::NotResponding;
        Toc toc; // empty unless state is Ready
        uint32_t serial = 0; // changes with every new state or table of contents
    } disc;
};

} // namespace cdaudio
