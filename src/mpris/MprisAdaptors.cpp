/*
 * Translates property reads and method calls from the bus into calls on the service and its
 * player. State properties are read from a new mediaState() each time, so they give the current
 * state even if it has not been announced yet. The playback methods first test what the state
 * allows and silently drop a request that does not apply. They then call refresh(), so listeners
 * learn of a change even if the player signalled none.
 */
#include "MprisAdaptors.h"

#include "mpris/MprisService.h"
#include "soundlist/SoundKinds.h"

#include <QCoreApplication>

namespace mpris {

QString statusName(PlaybackStatus status)
{
    switch (status) {
    case PlaybackStatus::Playing:
        return QStringLiteral("Playing");
    case PlaybackStatus::Paused:
        return QStringLiteral("Paused");
    case PlaybackStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// Qt finds adaptors among the children of the exported object, so the object must be the parent;
// it also deletes them.
RootAdaptor::RootAdaptor(MprisService* service, QObject* object)
    : QDBusAbstractAdaptor(object)
    , m_service(service)
{
}

// What the sound list takes, so that a desktop offers Sonavo for these files.
QStringList RootAdaptor::supportedMimeTypes() const
{
    // Every type "/ALL" plays: opening one of the others turns it on.
    std::size_t count = 0;
    const char* const* types = soundMimeTypes(true, count);
    QStringList list;
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(QString::fromLatin1(types[i]));
    return list;
}

QString RootAdaptor::identity() const { return QCoreApplication::applicationName(); }

// The name of the installed desktop entry, sonavo.desktop, without its extension.
QString RootAdaptor::desktopEntry() const { return QStringLiteral("sonavo"); }

void RootAdaptor::Raise() { m_service->player().raise(); }

void RootAdaptor::Quit() { m_service->player().quit(); }

PlayerAdaptor::PlayerAdaptor(MprisService* service, QObject* object)
    : QDBusAbstractAdaptor(object)
    , m_service(service)
{
    // One signal is chained to the other, so the service can announce a jump without knowing this
    // adaptor.
    connect(service, &MprisService::seeked, this, &PlayerAdaptor::Seeked);
}

QString PlayerAdaptor::playbackStatus() const
{
    return statusName(m_service->player().mediaState().status);
}

QVariantMap PlayerAdaptor::metadata() const { return m_service->metadata(); }

double PlayerAdaptor::volume() const { return m_service->player().mediaState().volume; }

void PlayerAdaptor::setVolume(double volume)
{
    // Values outside the range are limited rather than refused: 1.7 sets full volume.
    m_service->player().setVolume(qBound(0.0, volume, 1.0));
    m_service->refresh();
}

// Asked of the player at each read, since refresh() never lists the position among the changed
// properties.
qlonglong PlayerAdaptor::position() const { return m_service->player().positionUs(); }

bool PlayerAdaptor::canGoNext() const { return m_service->player().mediaState().canGoNext; }

bool PlayerAdaptor::canGoPrevious() const
{
    return m_service->player().mediaState().canGoPrevious;
}

bool PlayerAdaptor::canPlay() const { return m_service->player().mediaState().canPlay; }

bool PlayerAdaptor::canPause() const { return m_service->player().mediaState().canPause; }

bool PlayerAdaptor::canSeek() const { return m_service->player().mediaState().canSeek; }

QString PlayerAdaptor::loopStatus() const
{
    return m_service->player().mediaState().looping ? QStringLiteral("Track")
                                                     : QStringLiteral("None");
}

// "Playlist" has no counterpart: the list is not played through, so it loops the track.
void PlayerAdaptor::setLoopStatus(const QString& status)
{
    if (!m_service->player().mediaState().canLoop)
        return;
    // Any word but "None" turns looping on, and loopStatus() then answers "Track".
    m_service->player().setLooping(status != QStringLiteral("None"));
    m_service->refresh();
}

void PlayerAdaptor::Next()
{
    if (canGoNext())
        m_service->player().next();
    m_service->refresh();
}

void PlayerAdaptor::Previous()
{
    if (canGoPrevious())
        m_service->player().previous();
    m_service->refresh();
}

void PlayerAdaptor::Pause()
{
    const MediaState state = m_service->player().mediaState();
    // canPause stays true for a loaded row that is stopped or already paused, so the status has to
    // be tested as well.
    if (state.canPause && state.status == PlaybackStatus::Playing)
        m_service->player().pause();
    m_service->refresh();
}

void PlayerAdaptor::PlayPause()
{
    // One snapshot serves all the tests, so the status and the flags describe the same moment.
    const MediaState state = m_service->player().mediaState();
    if (state.status == PlaybackStatus::Playing) {
        // Nested on purpose: something that plays but cannot pause is left alone, and must not
        // fall through to play().
        if (state.canPause)
            m_service->player().pause();
    } else if (state.canPlay) {
        m_service->player().play();
    }
    m_service->refresh();
}

void PlayerAdaptor::Stop()
{
    // A player that is already stopped is not told again.
    if (m_service->player().mediaState().status != PlaybackStatus::Stopped)
        m_service->player().stop();
    m_service->refresh();
}

void PlayerAdaptor::Play()
{
    const MediaState state = m_service->player().mediaState();
    // The player's play() starts the row through the window unless it is paused, so a Play during
    // playback is dropped here.
    if (state.canPlay && state.status != PlaybackStatus::Playing)
        m_service->player().play();
    m_service->refresh();
}

// Needs no refresh() here: the service announces the jump and refreshes by itself.
void PlayerAdaptor::Seek(qlonglong offset) { m_service->seekBy(offset); }

void PlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position)
{
    m_service->setPosition(trackId.path(), position);
}

void PlayerAdaptor::OpenUri(const QString& uri)
{
    QString error;
    // The caller gets the reason as an error reply instead of an ordinary empty answer.
    if (!m_service->player().openUri(uri, error))
        m_service->refuseCall(error);
    m_service->refresh();
}

} // namespace mpris
