/*
 * Keeps the UI side's play, pause and stop state over a render side that answers later through
 * published serials. Each command is posted under m_serial + 1, and the counter moves only once
 * the ring has taken it, so a refused command leaves mode and position as they were. Until the
 * render side reports that serial as applied, the requested position stands in for the real one.
 */
#include "SourceDevice.h"

#include "platform/audio/Engine.h"
#include "platform/mci/Errors.h"
#include "platform/mci/MciTesting.h"

#include <algorithm>

namespace mci {

Error SourceDevice::ensureSource()
{
    if (m_attached)
        return Error::Ok;
    audio::Engine& engine = audio::Engine::instance();
    if (!testing::manualRendering() && !engine.open())
        return Error::NoOutputDevice;
    m_attached = makeSource(engine.format().rate);
    engine.attach(m_attached);
    return Error::Ok;
}

bool SourceDevice::renderEnded() const
{
    // An end reported for an earlier play carries an older serial, so it cannot stop the play that
    // replaced it.
    return m_attached && m_mode == Mode::Playing && m_attached->endedSerial() == m_serial;
}

int32_t SourceDevice::positionMs() const
{
    if (!m_attached || m_attached->appliedSerial() != m_serial)
        return m_requestedMs;
    // Frame 66150 at a rate of 44100 gives 66150000 / 44100 = 1500 ms.
    const int64_t ms = m_attached->positionFrame() * 1000 / m_attached->positionRate();
    return int32_t(std::clamp<int64_t>(ms, 0, lengthMs()));
}

Mode SourceDevice::mode() const { return renderEnded() ? Mode::Stopped : m_mode; }

Error SourceDevice::play(int32_t fromMs, int32_t toMs)
{
    if (const Error e = ensureSource(); e != Error::Ok)
        return e;
    if (!postPlay(m_serial + 1, fromMs, toMs))
        return Error::Busy;
    ++m_serial;
    m_mode = Mode::Playing;
    m_requestedMs = fromMs;
    m_toMs = toMs;
    // The engine closes its device while nothing sounds; the posted play opens it again.
    if (!audio::Engine::instance().wake()) {
        stop(fromMs);
        return Error::NoOutputDevice;
    }
    return Error::Ok;
}

Error SourceDevice::stop(int32_t atMs)
{
    // Read before m_serial moves: after that, positionMs() would fall back to the old
    // m_requestedMs.
    const int32_t position = atMs >= 0 ? atMs : positionMs();
    if (m_attached) {
        if (!postStop(m_serial + 1, atMs))
            return Error::Busy;
        ++m_serial;
    }
    m_mode = Mode::Stopped;
    m_requestedMs = position;
    return Error::Ok;
}

Error SourceDevice::pause()
{
    // mode() rather than m_mode, so that a play already ended but not yet taken does not become
    // paused.
    if (mode() != Mode::Playing)
        return Error::Ok;
    const Error e = stop(-1);
    if (e == Error::Ok)
        m_mode = Mode::Paused;
    return e;
}

Error SourceDevice::resume()
{
    if (m_mode != Mode::Paused)
        return Error::Ok;
    return play(positionMs(), m_toMs);
}

bool SourceDevice::takeEnded()
{
    if (!renderEnded())
        return false;
    m_mode = Mode::Stopped;
    // A play to 5000 ms in a 3000 ms sound comes to rest at 3000.
    m_requestedMs = std::min(m_toMs, lengthMs());
    return true;
}

} // namespace mci
