#include "SoundLoad.h"

#include "wave/SoundDecoder.h"

#include <QMetaObject>

#include <algorithm>
#include <sys/stat.h>

SoundLoad::SoundLoad(std::string path, Kind kind, std::function<void()> afterStep, QObject* context,
    std::function<void()> over)
    : m_shared(std::make_shared<Shared>())
{
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0 && st.st_size > 0)
        m_fileSize = int32_t(std::min<int64_t>(st.st_size, wave::kMaxFileSize));
    // The thread and its notice keep the shared part alive: a notice that arrives after its
    // load was destroyed finds `stopped` set and does nothing.
    m_thread = std::thread([shared = m_shared, path = std::move(path), kind, context,
                               afterStep = std::move(afterStep), over = std::move(over)]() mutable {
        const LoadStep step = [&shared, &afterStep](int32_t position) {
            shared->position.store(position, std::memory_order_relaxed);
            if (afterStep)
                afterStep();
            return !shared->stopped.load(std::memory_order_relaxed);
        };
        Outcome& o = shared->outcome;
        try {
            o.result = kind == Kind::Decoded ? decodeSoundFile(path, o.found, o.fill, step)
                                             : readWaveFile(path, o.found, o.fill, step);
        } catch (...) {
            o.error = std::current_exception();
        }
        if (shared->stopped.load(std::memory_order_acquire))
            return;
        QMetaObject::invokeMethod(
            context,
            [shared, over = std::move(over)] {
                if (!shared->stopped.load(std::memory_order_acquire))
                    over();
            },
            Qt::QueuedConnection);
    });
}

SoundLoad::~SoundLoad()
{
    m_shared->stopped.store(true, std::memory_order_release);
    if (m_thread.joinable())
        m_thread.join();
}

SoundLoad::Outcome& SoundLoad::outcome()
{
    // `over` runs after the thread has written everything; joining makes that visible.
    if (m_thread.joinable())
        m_thread.join();
    return m_shared->outcome;
}
