#pragma once
// One sound file read or decoded into a new buffer on a thread of its own, so that the window
// stays live however long the load takes. Started, read and ended on the UI thread; the loading
// thread only writes the load's own fields, which the UI thread reads once it is told the load
// is over.

#include "wave/WaveReader.h"

#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class SoundLoad {
public:
    enum class Kind {
        Wave, // read as it is
        Decoded, // decoded by the sound library
    };

    // Starts the load; `over` runs on `context`'s thread once it has ended, unless the load is
    // destroyed first. `context` outlives the load.
    // `afterStep` (may be empty) runs on the loading thread after each block.
    SoundLoad(std::string path, Kind kind, std::function<void()> afterStep, QObject* context,
        std::function<void()> over);
    // Stops a load still running and waits for its thread (one block's read or decode).
    ~SoundLoad();
    SoundLoad(const SoundLoad&) = delete;
    SoundLoad& operator=(const SoundLoad&) = delete;

    // Bytes of the file read or decoded so far; any time.
    int32_t position() const { return m_shared->position.load(std::memory_order_relaxed); }
    // The file's size at the start (0 when it could not be told), what position runs up to.
    int32_t fileSize() const { return m_fileSize; }

    // After `over`: what the load gave. error holds what the buffer's creation threw.
    struct Outcome {
        LoadResult result = LoadResult::CannotOpen;
        WaveLoad found;
        std::optional<SoundFill> fill;
        std::exception_ptr error;
    };
    Outcome& outcome();

private:
    struct Shared {
        std::atomic<int32_t> position { 0 };
        std::atomic<bool> stopped { false };
        Outcome outcome; // the loading thread's until it has ended
    };
    std::shared_ptr<Shared> m_shared;
    int32_t m_fileSize = 0;
    std::thread m_thread;
};
