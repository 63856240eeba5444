#pragma once
// Runs a job on a thread of its own and hands its result back to the UI thread.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// One job at a time for `receiver`: start() runs work on a new thread, and done(result) is then
// called on the receiver's (UI) thread, unless this object went first; a job still running
// then finishes on its own and its result is dropped. The result passes through a std::mutex,
// so the hand-over is one that ThreadSanitizer sees. UI thread only.
template <typename Result> class BackgroundTask {
public:
    BackgroundTask(QObject* receiver, std::function<void(Result)> done)
        : m_shared(std::make_shared<Shared>())
        , m_done(std::move(done))
    {
        m_shared->receiver = receiver;
    }
    ~BackgroundTask()
    {
        const std::lock_guard lock(m_shared->lock);
        m_shared->receiver = nullptr;
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    bool isRunning() const { return m_running; }

    void start(std::function<Result()> work)
    {
        m_running = true;
        std::thread([shared = m_shared, work = std::move(work), self = this] {
            Result result = work();
            const std::lock_guard lock(shared->lock);
            if (!shared->receiver)
                return; // dropped, and freed here, off the UI thread
            shared->result = std::move(result);
            // The receiver outlives this call (its task clears `receiver` under the lock
            // first), and a call queued to a receiver that is gone is dropped by Qt.
            QMetaObject::invokeMethod(
                shared->receiver, [shared, self] { self->deliver(); }, Qt::QueuedConnection);
        }).detach();
    }

private:
    struct Shared {
        std::mutex lock;
        QObject* receiver = nullptr;
        std::optional<Result> result;
    };

    void deliver()
    {
        std::optional<Result> result;
        {
            const std::lock_guard lock(m_shared->lock);
            result.swap(m_shared->result);
        }
        m_running = false;
        if (result)
            m_done(std::move(*result));
    }

    std::shared_ptr<Shared> m_shared;
    std::function<void(Result)> m_done;
    bool m_running = false;
};
