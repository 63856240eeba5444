/*
 * Puts the player on the session bus and tells listeners what changes. start() exports the object,
 * takes a name and records the first state; m_bus is set only from then on, and refresh() and
 * announceSeek() do nothing without it. refresh() compares a new snapshot with m_state, sends the
 * differences and keeps the new one. Positions travel apart from the properties: m_positionUs
 * holds the last one seen, and a jump is told through seeked().
 */
#include "mpris/MprisService.h"

#include "MprisAdaptors.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>
#include <limits>
#include <unistd.h>

namespace mpris {

namespace {

    constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

    // MPRIS's "no track" path, for a player with nothing loaded.
    const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

MprisService::MprisService(PlayerControl& player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
    // Both are children of this object, which deletes them, and exist before start() exports the
    // adaptors.
    new RootAdaptor(this, this);
    new PlayerAdaptor(this, this);
}

MprisService::~MprisService()
{
    // Set only by a successful start(); a failed one has already taken back its own registration.
    if (m_bus) {
        m_bus->unregisterObject(QString::fromLatin1(kObjectPath));
        m_bus->unregisterService(m_name);
    }
}

bool MprisService::start(const QDBusConnection& bus)
{
    // A second call while running returns false and leaves the existing registration as it is.
    if (m_bus || !bus.isConnected())
        return false;
    QDBusConnection connection(bus);
    // The object comes before the name, so a client that sees the name appear can already call it.
    if (!connection.registerObject(
            QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    // A second Sonavo keeps the first one's name and takes one of its own.
    const QString name = QString::fromLatin1(kServiceName);
    const QString instance = name + QStringLiteral(".instance") + QString::number(::getpid());
    for (const QString& candidate : { name, instance }) {
        // Without queueing, a name that is taken is refused at once and the loop tries the next.
        // Process 4711 would then ask for the name ending in ".instance4711".
        const auto reply = connection.interface()->registerService(candidate,
            QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_name = candidate;
            m_bus = connection;
            // This is the baseline for the first refresh(), which sends only what has changed
            // since.
            m_state = m_player.mediaState();
            return true;
        }
    }
    // Neither name was granted, so the export is undone and start() may be tried again.
    connection.unregisterObject(QString::fromLatin1(kObjectPath));
    return false;
}

QString MprisService::trackPath(int track) const
{
    if (track < 0)
        return kNoTrack;
    // Built from the track number alone, 3 giving ".../track/3". setPosition() compares against
    // this same text, so both must use this method.
    return QStringLiteral("/org/sonavo/Sonavo/track/%1").arg(track);
}

QVariantMap MprisService::metadata() const
{
    const MediaState state = m_player.mediaState();
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"),
        QVariant::fromValue(QDBusObjectPath(trackPath(state.track))));
    // With no track the map holds just the "no track" path.
    if (state.track < 0)
        return map;
    map.insert(QStringLiteral("xesam:title"), state.title);
    if (!state.url.isEmpty())
        map.insert(QStringLiteral("xesam:url"), state.url);
    // A negative length is unknown and left out; 0 is sent.
    if (state.lengthUs >= 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(state.lengthUs));
    return map;
}

void MprisService::refresh()
{
    if (!m_bus)
        return;
    const MediaState now = m_player.mediaState();
    // Listeners extrapolate the position while playing; a jump back has to be told.
    const qint64 position = m_player.positionUs();
    // Only a step back within one uninterrupted play counts. From 178 s to 1 s on the same playing
    // track is a loop's seam; on another track it is simply a new start.
    const bool samePlay = now.track == m_state.track && now.status == PlaybackStatus::Playing
        && m_state.status == PlaybackStatus::Playing;
    if (samePlay && position < m_positionUs)
        emit seeked(position);
    // Stored before the early return, so the next call compares with this position even when
    // nothing else differs.
    m_positionUs = position;
    if (now == m_state)
        return;
    QVariantMap changed;
    if (now.status != m_state.status)
        changed.insert(QStringLiteral("PlaybackStatus"), statusName(now.status));
    // A change in one of these fields sends the whole map, because the metadata is a single
    // property.
    if (now.track != m_state.track || now.title != m_state.title || now.url != m_state.url
        || now.lengthUs != m_state.lengthUs)
        changed.insert(QStringLiteral("Metadata"), metadata());
    if (now.volume != m_state.volume)
        changed.insert(QStringLiteral("Volume"), now.volume);
    if (now.looping != m_state.looping)
        changed.insert(QStringLiteral("LoopStatus"),
            now.looping ? QStringLiteral("Track") : QStringLiteral("None"));
    const struct {
        const char* name;
        bool before, after;
    } flags[] = {
        { "CanPlay", m_state.canPlay, now.canPlay },
        { "CanPause", m_state.canPause, now.canPause },
        { "CanSeek", m_state.canSeek, now.canSeek },
        { "CanGoNext", m_state.canGoNext, now.canGoNext },
        { "CanGoPrevious", m_state.canGoPrevious, now.canGoPrevious },
    };
    for (const auto& flag : flags) {
        if (flag.before != flag.after)
            changed.insert(QString::fromLatin1(flag.name), flag.after);
    }
    m_state = now;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // Qt does not send this signal for adaptor properties by itself. The last argument, the
    // properties changed without a value given, is empty as every new value is included.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    m_bus->send(signal);
}

void MprisService::refuseCall(const QString& why)
{
    // Outside a call from the bus there is no message to answer.
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, why);
}

void MprisService::announceSeek()
{
    if (!m_bus)
        return;
    // Remembering the new position keeps the next refresh() from taking the same jump back for
    // another one.
    m_positionUs = m_player.positionUs();
    emit seeked(m_positionUs);
}

void MprisService::seekBy(qint64 offsetUs)
{
    const MediaState state = m_player.mediaState();
    if (!state.canSeek)
        return;
    // Offsets come from the bus: the sum saturates instead of overflowing.
    qint64 target = 0;
    // An overflow upwards becomes the largest value, which then counts as past the end; one
    // downwards becomes the start.
    if (__builtin_add_overflow(m_player.positionUs(), offsetUs, &target))
        target = offsetUs > 0 ? std::numeric_limits<qint64>::max() : 0;
    // At 5 s, an offset of -8 s gives -3 s and so the start.
    target = std::max<qint64>(0, target);
    // A seek past the end moves on to the next track, or stops on the last one.
    if (state.lengthUs >= 0 && target > state.lengthUs) {
        if (state.canGoNext)
            m_player.next();
        else
            m_player.stop();
        refresh();
        return;
    }
    m_player.setPositionUs(target);
    // Must come before refresh(), which would otherwise see a jump back during play and announce
    // it a first time.
    announceSeek();
    refresh();
}

void MprisService::setPosition(const QString& path, qint64 positionUs)
{
    const MediaState state = m_player.mediaState();
    // A request for another track than the one loaded is stale and ignored.
    if (!state.canSeek || state.track < 0 || path != trackPath(state.track) || positionUs < 0
        || (state.lengthUs >= 0 && positionUs > state.lengthUs))
        return;
    // Reached only by a request that passed every test; the others end without an error or a
    // signal. The order of the three calls matters as in seekBy().
    m_player.setPositionUs(positionUs);
    announceSeek();
    refresh();
}

} // namespace mpris
