#include "platform/mci/SourceDevice.h"

#include "platform/audio/Engine.h"
#include "platform/mci/Errors.h"
#include "platform/mci/MciTesting.h"

#include <algorithm>

namespace mci {

int SourceDevice::ensureSource()
{
    if (m_attached)
        return kOk;
    audio::Engine& engine = audio::Engine::instance();
    if (!testing::manualRendering() && !engine.open())
        return kNoOutputDevice;
    m_attached = makeSource(engine.format().rate);
    engine.attach(m_attached);
    return kOk;
}

bool SourceDevice::renderEnded() const
{
    return m_attached && m_mode == Mode::Playing && m_attached->endedSerial() == m_serial;
}

int32_t SourceDevice::positionMs() const
{
    if (!m_attached || m_attached->appliedSerial() != m_serial)
        return m_requestedMs;
    const int64_t ms = m_attached->positionFrame() * 1000 / m_attached->positionRate();
    return int32_t(std::clamp<int64_t>(ms, 0, lengthMs()));
}

Mode SourceDevice::mode() const { return renderEnded() ? Mode::Stopped : m_mode; }

int SourceDevice::play(int32_t fromMs, int32_t toMs)
{
    if (const int e = ensureSource(); e != kOk)
        return e;
    if (!postPlay(m_serial + 1, fromMs, toMs))
        return kBusy;
    ++m_serial;
    m_mode = Mode::Playing;
    m_requestedMs = fromMs;
    m_toMs = toMs;
    // The engine closes its device while nothing sounds; the posted play opens it again.
    if (!audio::Engine::instance().wake()) {
        stop(fromMs);
        return kNoOutputDevice;
    }
    return kOk;
}

int SourceDevice::stop(int32_t atMs)
{
    const int32_t position = atMs >= 0 ? atMs : positionMs();
    if (m_attached) {
        if (!postStop(m_serial + 1, atMs))
            return kBusy;
        ++m_serial;
    }
    m_mode = Mode::Stopped;
    m_requestedMs = position;
    return kOk;
}

int SourceDevice::pause()
{
    if (mode() != Mode::Playing)
        return kOk;
    const int e = stop(-1);
    if (e == kOk)
        m_mode = Mode::Paused;
    return e;
}

int SourceDevice::resume()
{
    if (m_mode != Mode::Paused)
        return kOk;
    return play(positionMs(), m_toMs);
}

bool SourceDevice::takeEnded()
{
    if (!renderEnded())
        return false;
    m_mode = Mode::Stopped;
    m_requestedMs = std::min(m_toMs, lengthMs());
    return true;
}

} // namespace mci
