#pragma once
// The player on the session bus as an MPRIS 2 media player, so desktop media keys, media
// widgets and playerctl control it.

#include "mpris/PlayerControl.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QVariantMap>

#include <optional>

namespace mpris {

class MprisService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.sonavo";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    explicit MprisService(PlayerControl& player, QObject* parent = nullptr);
    ~MprisService() override;

    // Takes kServiceName on the bus (or, when another Sonavo holds it, kServiceName +
    // ".instance<pid>"). False, and nothing printed, when the bus cannot be reached.
    bool start(const QDBusConnection& bus = QDBusConnection::sessionBus());
    bool isRunning() const { return m_bus.has_value(); }
    QString serviceName() const { return m_name; }

    // Announces with PropertiesChanged what differs from the state announced last, and with
    // Seeked a position that went back (a loop's seam, a seek by the slider). Cheap when
    // nothing changed; call it whenever the player may have changed.
    void refresh();
    // The position jumped (the user moved the position slider): tells the bus where to.
    void announceSeek();

    // For the adaptors: the bus's view of the player.
    PlayerControl& player() { return m_player; }
    const MediaState& state() const { return m_state; }
    QVariantMap metadata() const;
    QString trackPath(int track) const;
    // Seek moves by an offset, clamped at 0; SetPosition jumps only while trackPath is the
    // current track and the position lies within it.
    void seekBy(qint64 offsetUs);
    void setPosition(const QString& trackPath, qint64 positionUs);

    // Answers the call being served with an error (org.freedesktop.DBus.Error.InvalidArgs).
    void refuseCall(const QString& why);

signals:
    void seeked(qint64 positionUs); // relayed as the Seeked signal

private:
    PlayerControl& m_player;
    MediaState m_state; // as announced last
    qint64 m_positionUs = 0; // as seen at the last refresh
    std::optional<QDBusConnection> m_bus;
    QString m_name;
};

} // namespace mpris
