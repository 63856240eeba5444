// The media controls over a real player and list, seen from a client on the bus: what the
// player does reaches the bus through the player's own signals, with no poll of the controls'
// own.

#include "mpris/MediaControls.h"
#include "playback/Player.h"
#include "soundlist/SoundScan.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/WavWriter.h"
#include "support/WindowControl.h"

#include <QApplication>
#include <QDBusConnection>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.sonavo");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");

// Records the PropertiesChanged signals of the player interface.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
    // The values `name` was announced with, in order.
    QVariantList valuesOf(const QString& name) const
    {
        QVariantList values;
        for (const QVariantMap& change : changes) {
            if (change.contains(name))
                values << change.value(name);
        }
        return values;
    }
public slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface == kPlayer)
            changes << changed;
    }
};

// A player over a list of short sounds, with media controls that run requests as the window
// does: the request, then the player follows its position.
struct Rig {
    explicit Rig(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            testsupport::writeFile(folder + name,
                testsupport::pcmFile(2, 44100, 16, testsupport::quietSquare16(44100)));
        fillSoundList(&list, entries, folder, false, true, false);
        player.openSoundDevice();
    }
    void guard(const std::function<void()>& request)
    {
        request();
        player.followPosition();
    }

    testsupport::TempDir dir { "sonavo-mediacontrols" };
    std::string folder = dir.path() + "/";
    QListWidget list;
    SoundEntries entries;
    Player player { { .mediaLayerOnly = false, .baseDir = folder } };
    QStringList opened; // what OpenUri handed to the window
    mpris::MediaControls controls { player,
        { .list = &list,
            .selectAndPlay =
                [this](int row) {
                    list.setCurrentRow(row);
                    guard([this, row] { player.playEntry(row, entryOfRow(&list, row)); });
                },
            .openFile =
                [this](const std::string& path, QString&) {
                    opened << QString::fromStdString(path);
                    return true;
                },
            .guard = [this](const std::function<void()>& request) { guard(request); },
            .raise = [] {},
            .quit = [] {} } };
};

} // namespace

class MediaControlsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    }

    void playerChangesReachTheBusUnasked()
    {
        Rig rig({ "a.wav" });
        QCOMPARE(rig.list.count(), 1);
        Player& player = rig.player;
        mpris::MediaControls& controls = rig.controls;
        auto* tick = testsupport::control<QTimer>(player, "positionTimer");
        const auto guard = [&](const std::function<void()>& request) { rig.guard(request); };
        auto& list = rig.list;
        QVERIFY(controls.start());
        QVERIFY(controls.findChildren<QTimer*>().isEmpty());

        QDBusConnection client
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "media-client");
        ChangeRecorder recorder;
        QVERIFY(
            client.connect(kService, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                &recorder, SLOT(propertiesChanged(QString, QVariantMap, QStringList))));

        // Nothing plays, so no tick runs: the change comes from the player's signal alone.
        list.setCurrentRow(0); // a row to describe
        guard([&] { player.setVolume(-2000); });
        QVERIFY(!tick->isActive());
        QTRY_COMPARE(recorder.valuesOf("Volume").size(), 1);
        QVERIFY(std::abs(recorder.valuesOf("Volume")[0].toDouble() - 0.1) < 1e-9);

        // A play command: the bus hears of it without being asked.
        guard([&] { player.setLooping(true); }); // plays on for as long as the test looks
        guard([&] { player.playEntry(0, entryOfRow(&list, 0)); });
        QTRY_VERIFY(recorder.valuesOf("PlaybackStatus").contains("Playing"));

        guard([&] { player.stop(); });
        QVERIFY(!tick->isActive());
        QTRY_COMPARE(recorder.valuesOf("PlaybackStatus").last().toString(), "Stopped");
        controls.leaveBus();
    }

    // As every window opens, nothing is selected: Play and Next start the first row, Previous
    // the last; a pause keeps CanPause; the loop status follows the player both ways.
    void controlsWorkFromAnEmptySelection()
    {
        Rig rig({ "a.wav", "b.wav", "c.wav" });
        QCOMPARE(rig.list.count(), 3);
        Player& player = rig.player;
        mpris::MediaControls& controls = rig.controls;
        const auto guard = [&](const std::function<void()>& request) { rig.guard(request); };
        auto& list = rig.list;
        QStringList& opened = rig.opened;

        mpris::MediaState s = controls.mediaState();
        QCOMPARE(s.track, -1);
        QVERIFY(s.canPlay && s.canGoNext && s.canGoPrevious);
        const auto loaded
            = [&] { return testsupport::waitFor([&] { return !player.isLoading(); }); };
        controls.play();
        QCOMPARE(player.state().loadedRow, 0);
        QVERIFY(loaded());

        guard([&] { player.stop(); });
        list.setCurrentRow(-1);
        guard([&] { player.setLoadedRow(-1); });
        controls.previous();
        QCOMPARE(player.state().loadedRow, 2);
        QVERIFY(loaded());
        controls.next(); // from the last row: nothing after it
        QCOMPARE(player.state().loadedRow, 2);

        guard([&] { player.setLooping(true); });
        QVERIFY(controls.mediaState().looping);
        controls.setLooping(false);
        QVERIFY(!player.state().looping);

        controls.play();
        QCOMPARE(controls.mediaState().status, mpris::PlaybackStatus::Playing);
        controls.pause();
        s = controls.mediaState();
        QCOMPARE(s.status, mpris::PlaybackStatus::Paused);
        QVERIFY(s.canPause);
        controls.play(); // resumes where it was
        QCOMPARE(controls.mediaState().status, mpris::PlaybackStatus::Playing);

        QString error;
        QVERIFY(controls.openUri(QStringLiteral("file:///tmp/x%20y.wav"), error));
        QCOMPARE(opened, QStringList { "/tmp/x y.wav" });
        QVERIFY(!controls.openUri(QStringLiteral("https://host/x.wav"), error));
        QVERIFY(!error.isEmpty());
        guard([&] { player.stop(); });
    }
};

QTEST_MAIN(MediaControlsTest)
#include "tst_mediacontrols.moc"
