#include "SoundLoad.h"

#include "wave/SoundDecoder.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

SoundLoad::SoundLoad(std::string path, Kind kind, std::function<void()> afterStep, QObject* context,
    std::function<void()> over)
    : m_afterStep(std::move(afterStep))
    , m_over(std::move(over))
{
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0 && st.st_size > 0)
        m_fileSize = int32_t(std::min<int64_t>(st.st_size, wave::kMaxFileSize));
    m_endFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_endFd >= 0) {
        m_endNotifier = std::make_unique<QSocketNotifier>(m_endFd, QSocketNotifier::Read);
        QObject::connect(m_endNotifier.get(), &QSocketNotifier::activated, context, [this] {
            m_endNotifier->setEnabled(false);
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_endFd, &count, sizeof(count));
            // The end destroys this load: what runs must not live in it.
            const std::function<void()> over = m_over;
            over();
        });
        m_thread = std::thread([this, path = std::move(path), kind] { run(path, kind); });
    } else {
        // No descriptor to be told through: the load runs here, and is over once events run.
        run(path, kind);
        m_endTimer = std::make_unique<QTimer>();
        m_endTimer->setSingleShot(true);
        QObject::connect(m_endTimer.get(), &QTimer::timeout, context, [this] {
            const std::function<void()> over = m_over;
            over();
        });
        m_endTimer->start(0);
    }
}

void SoundLoad::run(const std::string& path, Kind kind)
{
    const LoadStep step = [this](int32_t position) {
        m_position.store(position, std::memory_order_relaxed);
        if (m_afterStep)
            m_afterStep();
        return !m_stopped.load(std::memory_order_relaxed);
    };
    Outcome& o = m_outcome;
    try {
        o.result = kind == Kind::Decoded ? decodeSoundFile(path, o.found, o.fill, step)
                                         : readWaveFile(path, o.found, o.fill, step);
    } catch (...) {
        o.error = std::current_exception();
    }
    if (m_endFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_endFd, &one, sizeof(one));
    }
}

SoundLoad::~SoundLoad()
{
    m_stopped.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
    // This may run inside the notifier's own signal (the load's end destroys the load): the
    // notifier goes once control is back in the event loop, and says nothing more meanwhile.
    if (m_endNotifier) {
        m_endNotifier->setEnabled(false);
        m_endNotifier->disconnect();
        m_endNotifier.release()->deleteLater();
    }
    if (m_endTimer) {
        m_endTimer->stop();
        m_endTimer->disconnect();
        m_endTimer.release()->deleteLater();
    }
    if (m_endFd >= 0)
        ::close(m_endFd);
}

SoundLoad::Outcome& SoundLoad::outcome()
{
    // Joining makes everything the thread wrote the UI thread's.
    if (m_thread.joinable())
        m_thread.join();
    return m_outcome;
}
