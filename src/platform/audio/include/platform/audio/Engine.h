#pragma once
// The output engine: one playback device per process (SDL2), mixing its attached sources
// in the device callback. The mixer core is render(), a pure function of the sources that
// tests call without any device.
//
// An open engine closes its device once no source has been busy for idleTimeout() and opens
// it again, at the same format, when a source is woken to play: nothing wakes in the process
// or in the sound server while nothing plays. Callers see an engine that stays open.

#include "platform/audio/Source.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace audio {

// What the device really runs at, which every source mixes into.
struct DeviceFormat {
    int rate = 44100; // frames per second
    int bits = 16; // bits per sample of the device's sample format
    int channels = 2;
    bool isFloat = false;
};

class Engine {
public:
    // Frames per device period unless setPeriodFrames() says otherwise: 17 ms at 44.1 kHz.
    // The shortest period measured to play a WAV within 1.2x the CPU of a bare SDL player
    // (512 frames costs 1.3x, in SDL's and the sound server's wake-ups, not in the mix); no
    // period from 512 up drops out with every core but one loaded.
    static constexpr int kDefaultPeriodFrames = 768;
    static constexpr std::chrono::milliseconds kDefaultIdleTimeout { 3000 };

    // The process's engine, never destroyed: at exit its device and idle watcher may still
    // run (see abandon()). Not opened until open() succeeds.
    static Engine& instance();

    // Opens the default playback device once, asking for 44100 Hz 16-bit stereo and
    // accepting the device's own rate and sample format. Later calls return the first
    // call's result. False when no device could be opened.
    bool open();
    // Starts open() on a thread of its own, so that the device's set-up overlaps other
    // start-up work; open(), close() and abandon() wait for it first. Does nothing once
    // open() has run.
    void openAhead();
    // True from a successful open() to close(), whether or not the device is suspended.
    bool isOpen() const;
    void close();
    // For the end of the process: the callback stops at once and the device is left to the
    // process's exit instead of closed, since closing waits for the device's thread, which a
    // sound server can hold for a second or more. Nothing opens the device again.
    void abandon();
    // The format of the last open; it stays the same across suspensions.
    DeviceFormat format() const;

    // Attach or detach a source. Both take the device lock only for a pointer swap;
    // after detach() returns, the callback no longer touches the source.
    void attach(Source* source);
    void detach(Source* source);

    // A source has been told to play: the device runs again if it was suspended. Called
    // after the source's play state is set, so the device's first period holds its sound.
    // False only when the device could not be opened again; true when the engine is closed.
    bool wake();
    // True while a device is open: running, or still closing after a suspension.
    bool isRunning() const;

    // How long no source may be busy before the device is suspended.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds idleTimeout() const;
    // Frames per period asked of the device from the next open or wake on.
    void setPeriodFrames(int frames);
    // What the device granted at its last opening.
    int periodFrames() const;

    // Mixes every attached source into `out` (interleaved stereo float, zeroed first).
    // True when any source is still busy afterwards.
    bool render(std::span<float> out, int deviceRate) noexcept;

    // Audio thread: renders `bytes` bytes of the device's own sample format into `stream`.
    void fill(uint8_t* stream, std::size_t bytes) noexcept;

private:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void swapSources(std::vector<Source*>& next);
    bool openNow();
    void waitForOpenAhead();
    // With m_control held. `first`: take the device's own rate and sample format; else ask
    // for m_format exactly, so that sources made for it stay right.
    bool openDevice(bool first);
    // Suspends: with m_control held through `lock`, which it releases while SDL closes.
    void closeDevice(std::unique_lock<std::mutex>& lock);
    bool resumeLocked(std::unique_lock<std::mutex>& lock);
    void watchIdle(uint64_t wakesAtOpen);

    // Serialises everything but fill() and render(); never taken by the callback.
    mutable std::mutex m_control;
    bool m_tried = false; // open() ran since the last close()
    bool m_open = false;
    bool m_running = false; // the SDL device is open (m_open and not suspended)
    int m_closing = 0; // suspended devices whose SDL close has not returned yet
    bool m_writesFile = false; // SDL's disk driver: one device at a time
    bool m_abandoned = false; // abandon() ran: the device is the process exit's
    uint32_t m_device = 0; // SDL_AudioDeviceID while running
    uint16_t m_sdlFormat = 0; // SDL_AudioFormat the device runs at
    DeviceFormat m_format;
    int m_askPeriod = kDefaultPeriodFrames;
    int m_gotPeriod = 0;
    std::chrono::milliseconds m_idleTimeout = kDefaultIdleTimeout;
    // Read by the callback; replaced only by a swap under the device lock.
    std::vector<Source*> m_sources;
    // The callback's float block (stereo frames), sized while no callback runs.
    std::vector<float> m_block;

    // Counts callbacks in which some source was busy; the watcher compares readings.
    std::atomic<uint64_t> m_busyCallbacks { 0 };
    // Counts wake() calls, under m_control: a play the callback has not yet
    // mixed still keeps the device.
    uint64_t m_wakes = 0;
    // The idle watcher: polls while the device runs, sleeps without a timeout while it is
    // suspended.
    std::thread m_watcher;
    std::thread m_opener; // openAhead()'s, under m_control; joined by the main thread
    std::condition_variable m_watch;
    bool m_stopWatching = false;
};

} // namespace audio
