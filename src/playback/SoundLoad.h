#pragma once
// One sound file read or decoded into a new buffer on a thread of its own, so that the window
// stays live however long the load takes. Started, read and ended on the UI thread. The loading
// thread tells its end through an event descriptor the UI thread watches, and the UI thread
// joins it before reading what it left: no data crosses through Qt's event queue.

#include "wave/WaveReader.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QObject;
class QSocketNotifier;
class QTimer;

class SoundLoad {
public:
    enum class Kind {
        Wave, // read as it is
        Decoded, // decoded by the sound library
    };

    // Starts the load; `over` runs on the UI thread (in `context`'s event loop) once it has
    // ended, unless the load is destroyed first. `afterStep` (may be empty) runs on the
    // loading thread after each block.
    SoundLoad(std::string path, Kind kind, std::function<void()> afterStep, QObject* context,
        std::function<void()> over);
    // Stops a load still running and waits for its thread (one block's read or decode).
    ~SoundLoad();
    SoundLoad(const SoundLoad&) = delete;
    SoundLoad& operator=(const SoundLoad&) = delete;

    // Bytes of the file read or decoded so far; any time.
    int32_t position() const { return m_position.load(std::memory_order_relaxed); }
    // The file's size at the start (0 when it could not be told), what position runs up to.
    int32_t fileSize() const { return m_fileSize; }

    // Once `over` ran: what the load gave. error holds what the buffer's creation threw.
    struct Outcome {
        LoadResult result = LoadResult::CannotOpen;
        WaveLoad found;
        std::optional<SoundFill> fill;
        std::exception_ptr error;
    };
    Outcome& outcome();

private:
    void run(const std::string& path, Kind kind);

    std::function<void()> m_afterStep;
    std::function<void()> m_over;
    std::atomic<int32_t> m_position { 0 };
    std::atomic<bool> m_stopped { false };
    int32_t m_fileSize = 0;
    int m_endFd = -1; // eventfd the loading thread writes once it has ended
    std::unique_ptr<QSocketNotifier> m_endNotifier;
    std::unique_ptr<QTimer> m_endTimer; // instead, where no descriptor could be made
    Outcome m_outcome; // the loading thread's until it is joined
    std::thread m_thread;
};
