// The MPRIS service as a desktop's media widget sees it: a client on its own bus
// connection reads the properties, calls the methods and listens for PropertiesChanged,
// against a scripted player.

#include "mpris/MprisService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <climits>

using mpris::MediaState;
using mpris::MprisService;
using mpris::PlaybackStatus;

namespace {

// Both interfaces are served at the same object path, so a call must name its interface to pick
// the root or the player half.
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");

// A player that does what it is told and remembers it.
class ScriptedPlayer : public mpris::PlayerControl {
public:
    // Tests write this directly. The service holds a reference to the player, so a later property
    // read or method call sees the new values even without refresh().
    MediaState state;
    qint64 position = 0;
    // One text entry per command, in order of arrival, with the argument in it where there is one.
    // Tests compare it exactly, so changing an entry's wording breaks them.
    QStringList calls;

    MediaState mediaState() const override { return state; }
    qint64 positionUs() const override { return position; }
    void play() override
    {
        calls << "play";
        state.status = PlaybackStatus::Playing;
    }
    void pause() override
    {
        calls << "pause";
        state.status = PlaybackStatus::Paused;
    }
    void stop() override
    {
        calls << "stop";
        state.status = PlaybackStatus::Stopped;
    }
    // Moves on whatever canGoNext says, and previous() does likewise. A test that expects no entry
    // here therefore proves that the service itself held the call back.
    void next() override
    {
        calls << "next";
        ++state.track;
    }
    void previous() override
    {
        calls << "previous";
        --state.track;
    }
    void setPositionUs(qint64 p) override
    {
        calls << QStringLiteral("position %1").arg(p);
        position = p;
    }
    // QString::arg() prints a whole double without decimals, so 1.0 is logged as "volume 1" and
    // 0.5 as "volume 0.5".
    void setVolume(double v) override
    {
        calls << QStringLiteral("volume %1").arg(v);
        state.volume = v;
    }
    // The bool is formatted as an integer: "loop 1" for on, "loop 0" for off.
    void setLooping(bool looping) override
    {
        calls << QStringLiteral("loop %1").arg(looping);
        state.looping = looping;
    }
    // The URI is logged before it is judged, so refused ones appear in calls too. The error text
    // is set even on success; the return value alone decides whether it matters.
    bool openUri(const QString& uri, QString& error) override
    {
        calls << QStringLiteral("open %1").arg(uri);
        error = QStringLiteral("refused");
        return uri.startsWith("file:");
    }
    void raise() override { calls << "raise"; }
    void quit() override { calls << "quit"; }
};

// The common starting point of the tests: track 2, 1.5 s long (times are in microseconds), with
// the play, pause, seek and track flags on. canLoop keeps its default, so a test about looping has
// to set it.
MediaState playingSound()
{
    MediaState s;
    s.status = PlaybackStatus::Playing;
    s.track = 2;
    s.title = QStringLiteral("Doorbell");
    s.url = QStringLiteral("file:///sounds/Doorbell.wav");
    s.lengthUs = 1500000;
    s.canPlay = s.canPause = s.canSeek = s.canGoNext = s.canGoPrevious = true;
    s.volume = 0.5;
    return s;
}

// Records the PropertiesChanged signals of the player interface.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    // In order of arrival. The bus keeps one sender's order, so an index identifies which change a
    // signal belongs to.
    QList<QVariantMap> changes;
public slots:
    // The parameter types must match the SLOT() string in changesAreAnnounced(), which is resolved
    // at run time. PropertiesChanged is one signal for all interfaces of an object and names the
    // interface in its first argument, hence the filter.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface == kPlayer)
            changes << changed;
    }
};

} // namespace

// Each test function, and each data row, gets a new player state and a new service from init(),
// while the client connection is made once and shared. Service and client live in one thread, so a
// test has to let the event loop run while it waits for an answer.
class MprisTest : public QObject {
    Q_OBJECT

private:
    // Declared before m_service, so it is destroyed after the service that refers to it.
    ScriptedPlayer m_player;
    std::unique_ptr<MprisService> m_service;
    // QDBusConnection has no default constructor; this one only holds the place until
    // initTestCase() assigns the real connection.
    QDBusConnection m_client { QString() };

    // The client's calls are asynchronous, so this thread goes on serving the service.
    QDBusMessage call(
        const QString& interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message
            = QDBusMessage::createMethodCall(m_service->serviceName(), kPath, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = m_client.asyncCall(message);
        // QTRY_VERIFY leaves the enclosing function with a plain return when it fails, which would
        // not compile in a function that returns a message. The void lambda takes that return.
        // After a timeout the test is marked as failed and reply() gives an invalid message, which
        // is neither a reply nor an error.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 5000); }();
        return pending.reply();
    }
    // Get wraps its result in a D-Bus variant, so the value is unpacked twice: first the
    // QDBusVariant, then its content. An error reply gives an invalid QVariant, which converts to
    // an empty string, zero or false.
    QVariant property(const QString& interface, const QString& name)
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), { interface, name });
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // A map inside a variant is not converted by Qt on arrival; it comes as a QDBusArgument that
    // has to be streamed into a QVariantMap. A failed read leaves the map empty.
    QVariantMap metadata()
    {
        QVariantMap map;
        property(kPlayer, QStringLiteral("Metadata")).value<QDBusArgument>() >> map;
        return map;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        // A named connection is separate from sessionBus(), so the client has its own address on
        // the bus and its messages really travel over it.
        m_client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
        QVERIFY(m_client.isConnected());
    }
    // The player is filled before the service starts, so this state is what later changes are
    // measured against. Assigning to m_player keeps its address.
    void init()
    {
        m_player = ScriptedPlayer();
        m_player.state = playingSound();
        m_service = std::make_unique<MprisService>(m_player);
        QVERIFY(m_service->start());
    }
    // make_unique in init() runs before the assignment drops the old service, so without this
    // reset two services would exist at once and compete for the bus name.
    void cleanup() { m_service.reset(); }

    void nameAndIdentityOnTheBus()
    {
        QCOMPARE(m_service->serviceName(), QStringLiteral("org.mpris.MediaPlayer2.sonavo"));
        QVERIFY(m_client.interface()->isServiceRegistered(m_service->serviceName()));
        QCOMPARE(property(kRoot, "Identity").toString(), QCoreApplication::applicationName());
        QCOMPARE(property(kRoot, "DesktopEntry").toString(), QStringLiteral("sonavo"));
        QCOMPARE(property(kRoot, "CanRaise").toBool(), true);
        QCOMPARE(property(kRoot, "HasTrackList").toBool(), false);
        call(kRoot, "Raise");
        call(kRoot, "Quit");
        QCOMPARE(m_player.calls, QStringList({ "raise", "quit" }));
    }

    void goneFromTheBusWhenDestroyed()
    {
        // Copied first, because m_service is null after the reset.
        const QString name = m_service->serviceName();
        m_service.reset();
        // The name is given up on one connection and asked for on another, with no fixed order
        // between them, so the check is repeated until it holds.
        QTRY_VERIFY(!m_client.interface()->isServiceRegistered(name));
    }

    // The service from init() still owns the plain name, so the second one has to fall back to a
    // name ending in the process id. It needs its own connection, since a bus name belongs to a
    // connection and an object path can be registered only once on each.
    void secondPlayerTakesAnInstanceName()
    {
        ScriptedPlayer other;
        MprisService second(other);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second");
        QVERIFY(second.start(bus));
        QCOMPARE(second.serviceName(),
            QStringLiteral("org.mpris.MediaPlayer2.sonavo.instance%1")
                .arg(QCoreApplication::applicationPid()));
    }

    void noBusIsSilent()
    {
        // A lambda that captures nothing is needed to convert to the handler's function pointer,
        // so the counter has to be static. It is set to zero again on the next line in case the
        // test runs more than once.
        static int messages = 0;
        messages = 0;
        const auto previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString&) { ++messages; });
        ScriptedPlayer player;
        MprisService service(player);
        const QDBusConnection nowhere = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), "nowhere");
        const bool started = service.start(nowhere);
        // Refreshing a service that never started must be harmless and silent too.
        service.refresh();
        // Restored before the checks: a failing QVERIFY returns at once and would leave the
        // counting handler installed, swallowing the failure's own output.
        qInstallMessageHandler(previous);
        QVERIFY(!started);
        QVERIFY(!service.isRunning());
        QCOMPARE(messages, 0);
    }

    void statusAndMetadataOfWhatPlays()
    {
        QCOMPARE(property(kPlayer, "PlaybackStatus").toString(), QStringLiteral("Playing"));
        const QVariantMap map = metadata();
        // The track number ends the object path, so track 2 gives ".../track/2".
        QCOMPARE(map.value("mpris:trackid").value<QDBusObjectPath>().path(),
            QStringLiteral("/org/sonavo/Sonavo/track/2"));
        QCOMPARE(map.value("xesam:title").toString(), QStringLiteral("Doorbell"));
        QCOMPARE(map.value("xesam:url").toString(), QStringLiteral("file:///sounds/Doorbell.wav"));
        QCOMPARE(map.value("mpris:length").toLongLong(), 1500000);
        // Set without refresh(): Position must be read from the player at the moment of the
        // request, not from a stored copy.
        m_player.position = 250000;
        QCOMPARE(property(kPlayer, "Position").toLongLong(), 250000);
        QCOMPARE(property(kPlayer, "Volume").toDouble(), 0.5);
    }

    void metadataSaysOnlyWhatIsKnown()
    {
        // A negative length stands for unknown; the key must then be missing, not sent as -1 or 0.
        m_player.state.lengthUs = -1;
        m_player.state.url.clear(); // a CD track
        QVariantMap map = metadata();
        QVERIFY(!map.contains("mpris:length"));
        QVERIFY(!map.contains("xesam:url"));
        QCOMPARE(map.value("xesam:title").toString(), QStringLiteral("Doorbell"));

        // With no sound at all, the track id is the one key that stays, pointing at the special
        // NoTrack path. Title, URL and length are left out instead of being sent empty.
        m_player.state = MediaState();
        map = metadata();
        QCOMPARE(map.keys(), QStringList { "mpris:trackid" });
        QCOMPARE(map.value("mpris:trackid").value<QDBusObjectPath>().path(),
            QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        QCOMPARE(property(kPlayer, "PlaybackStatus").toString(), QStringLiteral("Stopped"));
    }

    // An empty "expected" means that the player must not be called at all. Those rows cover
    // commands that are already fulfilled, such as Play while playing, and commands that the flags
    // forbid.
    void methodsReachThePlayer_data()
    {
        QTest::addColumn<int>("status"); // PlaybackStatus before the call
        QTest::addColumn<bool>("allowed"); // the can* flags
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("expected"); // the player's calls, comma-separated
        const int playing = int(PlaybackStatus::Playing);
        const int paused = int(PlaybackStatus::Paused);
        const int stopped = int(PlaybackStatus::Stopped);
        QTest::newRow("Play when stopped") << stopped << true << "Play"
                                           << "play";
        QTest::newRow("Play when playing") << playing << true << "Play"
                                           << "";
        QTest::newRow("Play resumes a pause") << paused << true << "Play"
                                              << "play";
        QTest::newRow("Pause when playing") << playing << true << "Pause"
                                            << "pause";
        QTest::newRow("Pause when stopped") << stopped << true << "Pause"
                                            << "";
        QTest::newRow("PlayPause when playing") << playing << true << "PlayPause"
                                                << "pause";
        QTest::newRow("PlayPause when paused") << paused << true << "PlayPause"
                                               << "play";
        QTest::newRow("PlayPause when stopped") << stopped << true << "PlayPause"
                                                << "play";
        QTest::newRow("Stop") << playing << true << "Stop"
                              << "stop";
        QTest::newRow("Stop when stopped") << stopped << true << "Stop"
                                           << "";
        QTest::newRow("Next") << playing << true << "Next"
                              << "next";
        QTest::newRow("Previous") << playing << true << "Previous"
                                  << "previous";
        QTest::newRow("Next without a next row") << playing << false << "Next"
                                                 << "";
        QTest::newRow("Previous without one") << playing << false << "Previous"
                                              << "";
        QTest::newRow("Play with nothing to play") << stopped << false << "Play"
                                                   << "";
        // Playing with canPause off: the toggle must neither pause nor fall back to play().
        QTest::newRow("PlayPause that cannot pause") << playing << false << "PlayPause"
                                                     << "";
    }
    void methodsReachThePlayer()
    {
        QFETCH(int, status);
        QFETCH(bool, allowed);
        QFETCH(QString, method);
        QFETCH(QString, expected);
        m_player.state.status = PlaybackStatus(status);
        m_player.state.canPlay = m_player.state.canPause = m_player.state.canGoNext
            = m_player.state.canGoPrevious = allowed;
        // A command that does nothing still gets a normal reply, not an error, also when the flags
        // forbid it.
        QCOMPARE(call(kPlayer, method).type(), QDBusMessage::ReplyMessage);
        // Joining an empty list gives an empty string, which is what the rows without a player
        // call expect.
        QCOMPARE(m_player.calls.join(','), expected);
    }

    // SetPosition ignores a target outside 0 to 1500000, both ends included, or one meant for
    // another track. Seek is relative and never ignored for its size: 400000 + 300000 gives
    // 700000, 400000 - 900000 is raised to 0, and 400000 + 2000000 lies past 1500000 and becomes
    // next(). The track column stays empty for Seek, which takes no track.
    void seeking_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("track");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("expected");
        const QString current = QStringLiteral("/org/sonavo/Sonavo/track/2");
        // The player is at 0.4 s of 1.5 s.
        QTest::newRow("SetPosition") << "SetPosition" << current << 1000000LL << "position 1000000";
        QTest::newRow("SetPosition to the end")
            << "SetPosition" << current << 1500000LL << "position 1500000";
        QTest::newRow("SetPosition of another track") << "SetPosition"
                                                      << "/org/sonavo/Sonavo/track/3" << 0LL << "";
        QTest::newRow("SetPosition past the end") << "SetPosition" << current << 1500001LL << "";
        QTest::newRow("SetPosition before the start") << "SetPosition" << current << -1LL << "";
        QTest::newRow("Seek forward") << "Seek"
                                      << "" << 300000LL << "position 700000";
        QTest::newRow("Seek back past the start") << "Seek"
                                                  << "" << -900000LL << "position 0";
        QTest::newRow("Seek past the end") << "Seek"
                                           << "" << 2000000LL << "next";
        // Offsets from the bus saturate: no overflow, and past the end is past the end.
        QTest::newRow("Seek by the largest offset") << "Seek"
                                                    << "" << LLONG_MAX << "next";
        QTest::newRow("Seek by the smallest offset") << "Seek"
                                                     << "" << LLONG_MIN << "position 0";
    }
    void seeking()
    {
        QFETCH(QString, method);
        QFETCH(QString, track);
        QFETCH(qlonglong, value);
        QFETCH(QString, expected);
        m_player.position = 400000;
        // Lets the service take note of 400000 before the spy exists, so the spy counts only what
        // the call itself causes.
        m_service->refresh();
        // The signal is watched on the service object directly, not over the bus.
        QSignalSpy seeked(m_service.get(), &MprisService::seeked);
        if (method == "Seek")
            call(kPlayer, method, { value });
        else
            call(kPlayer, method, { QVariant::fromValue(QDBusObjectPath(track)), value });
        // SetPosition was sent the track as a D-Bus object path; a plain string would give the
        // message another signature and miss the method.
        QCOMPARE(m_player.calls.join(','), expected);
        // One signal for each position actually set. Ignored requests and a Seek that turns into
        // next() give none.
        QCOMPARE(seeked.count(), expected.startsWith("position") ? 1 : 0);
    }

    // The track is the current one and both targets are in range, so canSeek is the only thing
    // that can hold these calls back.
    void noSeekingWhereTheSoundCannotSeek()
    {
        m_player.state.canSeek = false;
        call(kPlayer, "Seek", { 100000LL });
        call(kPlayer, "SetPosition",
            { QVariant::fromValue(QDBusObjectPath("/org/sonavo/Sonavo/track/2")), 0LL });
        QVERIFY(m_player.calls.isEmpty());
    }

    // refresh() compares the position with the one it saw last and announces only a step backwards
    // within the same track. A step forwards looks like normal playing, as with 0 to 900000 here,
    // so a forward seek needs announceSeek().
    void jumpsBackAreAnnounced()
    {
        QSignalSpy seeked(m_service.get(), &MprisService::seeked);
        m_player.position = 900000;
        m_service->refresh();
        m_player.position = 950000;
        m_service->refresh(); // playing on
        QCOMPARE(seeked.count(), 0);
        m_player.position = 20000; // a loop's seam
        m_service->refresh();
        QCOMPARE(seeked.count(), 1);
        // The signal carries the new position, not the distance: 20000 after the drop from 950000.
        QCOMPARE(seeked[0][0].toLongLong(), 20000);
        // The position falls from 20000 to 0 here, but the track changes from 2 to 3 with it, so
        // the count must stay at 1.
        m_player.next(); // another track starts at its beginning: its metadata says so
        m_player.position = 0;
        m_service->refresh();
        QCOMPARE(seeked.count(), 1);
        m_player.position = 700000;
        m_service->announceSeek();
        QCOMPARE(seeked.count(), 2);
    }

    void loopStatusFollowsAndSetsTheLoop()
    {
        m_player.state.canLoop = true;
        m_service->refresh();
        QCOMPARE(property(kPlayer, "LoopStatus").toString(), QStringLiteral("None"));
        for (const char* status : { "Track", "None", "Playlist" }) {
            QDBusMessage set = QDBusMessage::createMethodCall(
                m_service->serviceName(), kPath, "org.freedesktop.DBus.Properties", "Set");
            // Set takes the interface, the property name and a variant. Without the QDBusVariant
            // wrapper the value would go out as a plain string and the signature would not match.
            set << kPlayer << QStringLiteral("LoopStatus")
                << QVariant::fromValue(QDBusVariant(QString::fromLatin1(status)));
            QDBusPendingCall pending = m_client.asyncCall(set);
            // Waiting for each reply keeps the log in the order of the loop.
            QTRY_VERIFY(pending.isFinished());
        }
        QCOMPARE(m_player.calls, QStringList({ "loop 1", "loop 0", "loop 1" }));
        // The player knows only on and off, so "Playlist" switches the loop on and reads back as
        // "Track".
        QCOMPARE(property(kPlayer, "LoopStatus").toString(), QStringLiteral("Track"));
        // Where there is no loop to switch, the request changes nothing.
        m_player.calls.clear();
        // The loop is still on from "Playlist", so "None" would be a real change if it got
        // through. That makes the empty log below meaningful.
        m_player.state.canLoop = false;
        QDBusMessage set = QDBusMessage::createMethodCall(
            m_service->serviceName(), kPath, "org.freedesktop.DBus.Properties", "Set");
        set << kPlayer << QStringLiteral("LoopStatus") << QVariant::fromValue(QDBusVariant(QString("None")));
        QDBusPendingCall pending = m_client.asyncCall(set);
        QTRY_VERIFY(pending.isFinished());
        QVERIFY(m_player.calls.isEmpty());
    }

    void openUriOpensFilesAndRefusesTheRest()
    {
        QCOMPARE(property(kRoot, "SupportedUriSchemes").toStringList(), QStringList { "file" });
        QVERIFY(property(kRoot, "SupportedMimeTypes").toStringList().contains("audio/midi"));
        // What "/ALL" plays too: opening one turns it on.
        for (const char* type : { "audio/flac", "audio/x-aiff", "audio/ogg", "audio/mpeg" })
            QVERIFY2(property(kRoot, "SupportedMimeTypes").toStringList().contains(type), type);
        QCOMPARE(call(kPlayer, "OpenUri", { QString("file:///sounds/a.wav") }).type(),
            QDBusMessage::ReplyMessage);
        const QDBusMessage refused = call(kPlayer, "OpenUri", { QString("http://host/a.wav") });
        QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
        // The text the player wrote into its error argument comes back as the message of the D-Bus
        // error.
        QCOMPARE(refused.errorMessage(), QStringLiteral("refused"));
        // The http address is in the log as well: the service passes it on, and the player is the
        // one that refuses it.
        QCOMPARE(m_player.calls,
            QStringList({ "open file:///sounds/a.wav", "open http://host/a.wav" }));
    }

    void volumeIsWritable()
    {
        QDBusMessage set = QDBusMessage::createMethodCall(
            m_service->serviceName(), kPath, "org.freedesktop.DBus.Properties", "Set");
        set << kPlayer << QStringLiteral("Volume") << QVariant::fromValue(QDBusVariant(1.5));
        QDBusPendingCall pending = m_client.asyncCall(set);
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(m_player.calls, QStringList { "volume 1" }); // clamped to 0..1
    }

    void changesAreAnnounced()
    {
        ChangeRecorder recorder;
        // Subscribed on the client's connection, so the signals arrive through the bus and only
        // while the event loop runs. That is why the sizes below are awaited with QTRY_COMPARE.
        QVERIFY(m_client.connect(m_service->serviceName(), kPath, "org.freedesktop.DBus.Properties",
            "PropertiesChanged", &recorder,
            SLOT(propertiesChanged(QString, QVariantMap, QStringList))));

        m_service->refresh(); // nothing changed since start
        m_player.state.status = PlaybackStatus::Stopped;
        m_player.state.canGoNext = false;
        m_service->refresh();
        QTRY_COMPARE(recorder.changes.size(), 1);
        // Two changes before one refresh() travel in a single signal. QVariantMap sorts its keys,
        // hence the alphabetical order. Had the first refresh() sent something, it would be entry
        // 0 and this comparison would fail.
        QCOMPARE(recorder.changes[0].keys(), QStringList({ "CanGoNext", "PlaybackStatus" }));
        QCOMPARE(recorder.changes[0].value("PlaybackStatus").toString(), QStringLiteral("Stopped"));

        // A call that changes the player announces it at once.
        call(kPlayer, "Next");
        // The Next just above found canGoNext off and did nothing, so the track is still 2. The
        // next one moves it to 3 and is announced without refresh(); a track 4 below would mean
        // that both had got through.
        m_player.state.canGoNext = true;
        call(kPlayer, "Next");
        QTRY_COMPARE(recorder.changes.size(), 2);
        QVERIFY(recorder.changes[1].contains("Metadata"));
        QVariantMap map;
        recorder.changes[1].value("Metadata").value<QDBusArgument>() >> map;
        QCOMPARE(map.value("mpris:trackid").value<QDBusObjectPath>().path(),
            QStringLiteral("/org/sonavo/Sonavo/track/3"));

        // The position moving on is not a change to announce: the next signal on the bus is
        // the change that follows it (the bus keeps a sender's order).
        m_player.position += 50000;
        m_service->refresh();
        m_player.state.status = PlaybackStatus::Paused;
        m_service->refresh();
        QTRY_COMPARE(recorder.changes.size(), 3);
        // Had the refresh() after the position change sent a signal, that one would be entry 2 and
        // its keys would differ.
        QCOMPARE(recorder.changes[2].keys(), QStringList { "PlaybackStatus" });
    }
};

// Creates a QCoreApplication, so the test needs a session bus but no display. D-Bus delivery
// depends on its event loop.
QTEST_GUILESS_MAIN(MprisTest)
#include "tst_mpris.moc"
