// The main window as the desktop meets it: started on a sound file, rows dragged out,
// folders and files dropped in, the listed folder changing while a sound plays, and a media
// controller on the session bus driving playback.

#include "app/CommandLine.h"
#include "cdaudio/DiscImage.h"
#include "controls/KnobSlider.h"
#include "desktop/FileUrls.h"
#include "desktop/SoundDrag.h"
#include "desktop/SoundDragDrop.h"
#include "folderwatch/FolderFollow.h"
#include "playback/Player.h"
#include "soundlist/SoundScan.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "support/WindowControl.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testsupport::control;

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.sonavo");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");

// 16-bit stereo 44100 Hz PCM of `seconds`.
void writeWav(const std::string& path, double seconds)
{
    testsupport::writeFile(
        path, testsupport::pcmFile(2, 44100, 16, testsupport::quietSquare16(int(seconds * 44100))));
}

// One string per row, in row order, with an empty one where a row has no entry. Skipping such rows
// would shift the indexes, and rowOf takes an index here as the row number.
std::vector<std::string> listedPaths(const QListWidget* list)
{
    std::vector<std::string> paths;
    for (int row = 0; row < list->count(); ++row) {
        const SoundEntry* entry = entryOfRow(list, row);
        paths.push_back(entry ? entry->fullPath : std::string());
    }
    return paths;
}

// The expected side of the list checks: a throwaway list filled without subfolders, sorted,
// without wallpaper, so it matches windows started with /SORT.
std::vector<std::string> freshScan(const std::string& folder)
{
    QListWidget list;
    SoundEntries entries;
    fillSoundList(&list, entries, folder, false, true, false);
    return listedPaths(&list);
}

} // namespace

// QtTest runs init() before and cleanup() after each test. A test holds its window as a local, so
// the window is gone before cleanup() lets go of the folder it watches. Window and controller
// share one thread, so bus calls must keep the event loop running.
class DesktopWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::TempDir> m_dir;
    std::string m_sounds; // ends with "/"
    std::string m_other; // a second folder, ends with "/"
    QDBusConnection m_client { QString() };

    // Builds, shows and readies a window without running the event loop itself, so work the start
    // has queued is still waiting when the caller gets it. startedOnAFile depends on that for its
    // first look at the loaded row.
    std::unique_ptr<MainWindow> start(const std::vector<std::string>& args)
    {
        auto window = std::make_unique<MainWindow>(parseCommandLine(args));
        window->show();
        window->openSoundDevice();
        window->updateInfoPanel();
        return window;
    }
    static QListWidget* list(const MainWindow& w) { return control<QListWidget>(w, "soundList"); }
    static KnobSlider* slider(const MainWindow& w)
    {
        return control<KnobSlider>(w, "positionSlider");
    }
    static int loadedRow(const MainWindow& w) { return w.player().state().loadedRow; }
    // Compares whole paths, so the argument must be spelled as the list has it: folder with its
    // "/", then name. Gives -1 when no row matches. The number is good only until the list
    // changes; ask again after a refresh.
    static int rowOf(const MainWindow& w, const std::string& path)
    {
        const std::vector<std::string> paths = listedPaths(list(w));
        const auto it = std::find(paths.begin(), paths.end(), path);
        return it == paths.end() ? -1 : int(it - paths.begin());
    }
    // The view takes its mouse events on the viewport, and visualItemRect is in viewport
    // coordinates, so the two belong together. The row has to exist and be in sight.
    void clickRow(MainWindow& w, int row)
    {
        QTest::mouseClick(list(w)->viewport(), Qt::LeftButton, {},
            list(w)->visualItemRect(list(w)->item(row)).center());
    }

    // Sends the call and keeps the event loop turning until the reply is in. The window answers in
    // this same thread, so a blocking call would hold up the very loop that has to answer. Once
    // the reply is here the handler has run, and callers may check its direct effects without
    // waiting.
    QDBusMessage call(
        const QString& interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = m_client.asyncCall(message);
        // The QTRY macro leaves by a bare return when it fails, which does not compile in a
        // function with a return value. Inside the lambda it does, but after a timeout the code
        // below still runs.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 5000); }();
        return pending.reply();
    }
    // The reply wraps the value in a QDBusVariant, which is taken off here. With no usable
    // argument the result is an invalid QVariant, which callers read as an empty string or 0.
    QVariant property(const QString& name)
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), { kPlayer, name });
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    QString status() { return property(QStringLiteral("PlaybackStatus")).toString(); }
    // A map inside a variant arrives still marshalled, as a QDBusArgument, and has to be streamed
    // out by hand. Each call is a new round trip; keep the map when several keys must describe the
    // same moment.
    QVariantMap metadata()
    {
        QVariantMap map;
        property(QStringLiteral("Metadata")).value<QDBusArgument>() >> map;
        return map;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        // A named connection with its own unique name on the bus, so the controller meets the
        // player as a separate client would.
        m_client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "controller");
    }
    void init()
    {
        m_dir = std::make_unique<testsupport::TempDir>("sonavo-desktop-window");
        m_sounds = *m_dir / "Sounds/";
        m_other = *m_dir / "Other/";
        fs::create_directories(m_sounds);
        fs::create_directories(m_other);
        // Sorted, these are rows 0, 1 and 2, so the row after b is c, as the drag test assumes. b
        // and c last 6 seconds so that they still sound when a test looks.
        writeWav(m_sounds + "a.wav", 0.5);
        writeWav(m_sounds + "b.wav", 6.0);
        writeWav(m_sounds + "c.wav", 6.0);
        writeWav(m_other + "x.wav", 3.0);
        writeWav(m_other + "y.wav", 3.0);
        std::ofstream(m_other + "notes.txt") << "not a sound";
    }
    void cleanup() { m_dir.reset(); }

    void startedOnAFile()
    {
        auto w = start({ "/SORT", m_sounds + "b.wav" });
        QCOMPARE(w->player().options().baseDir, m_sounds);
        QCOMPARE(w->folderFollow()->rules().baseDir, m_sounds);
        QCOMPARE(listedPaths(list(*w)), freshScan(m_sounds));
        const int b = rowOf(*w, m_sounds + "b.wav");
        QCOMPARE(list(*w)->currentRow(), b);
        QCOMPARE(loadedRow(*w), -1); // not before the event loop runs
        QTRY_COMPARE(loadedRow(*w), b);
        QTRY_COMPARE(status(), QStringLiteral("Playing")); // once loaded

        // A folder argument lists it with nothing selected, as always, also once everything
        // the start queued has run.
        w.reset();
        // The reset above destroys the first window before this one is built. Assignment alone
        // would run start() first and have two windows alive at once.
        w = start({ "/SORT", m_sounds });
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(list(*w)->currentRow(), -1);
        QCOMPARE(loadedRow(*w), -1);
    }

    // A file the list does not take is never a silent nothing: the standard error box names
    // it, and nothing plays.
    void startedOnAFileTheListDoesNotTake()
    {
        std::ofstream(m_sounds + "Ode to Joy.txt") << "MThd";
        QStringList boxes;
        QTimer closer;
        // A modal box can run an event loop of its own, which would keep the test from going on.
        // The timer also fires inside that loop, notes the text and closes the box. It is set up
        // before the window starts, so a box opened during the start is caught too.
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->close();
            }
        });
        closer.start(5);
        auto w = start({ m_sounds + "Ode to Joy.txt" });
        QTRY_COMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains("Ode to Joy.txt") && boxes[0].contains("WAV"),
            qPrintable(boxes[0]));
        QCOMPARE(list(*w)->currentRow(), -1);
        QCOMPARE(loadedRow(*w), -1);
    }

    void dragOffersTheFileAndLeavesPlaybackAlone()
    {
        auto w = start({ "/SORT", m_sounds });
        QList<QUrl> offered;
        desktop::SoundDrag* drag = w->soundDragDrop()->drag();
        QCOMPARE(drag->parent(), list(*w));
        // Takes the place of the platform's drag loop, which would wait for a real pointer. The
        // runner owns the mime data it is given, so it copies the URLs out and then deletes it.
        drag->setRunner([&](QMimeData* data) {
            offered = data->urls();
            delete data;
        });
        const int b = rowOf(*w, m_sounds + "b.wav");
        clickRow(*w, b);
        QCOMPARE(loadedRow(*w), b); // a click plays at once
        QTRY_VERIFY(slider(*w)->value() > 0);

        // Drag row b out across row c: b's file is offered, c is not selected or played,
        // and b plays on from where it was.
        QWidget* viewport = list(*w)->viewport();
        const QPoint onB = list(*w)->visualItemRect(list(*w)->item(b)).center();
        const QPoint onC = list(*w)->visualItemRect(list(*w)->item(b + 1)).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, onB);
        const int positionAtPress = slider(*w)->value();
        // A move has no button of its own, hence NoButton; the held LeftButton is what makes it a
        // drag. The 30 extra pixels put it more than a row away from the press.
        QMouseEvent move(QEvent::MouseMove, onC + QPoint(0, 30), viewport->mapToGlobal(onC),
            Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, onC);
        QCOMPARE(offered, QList<QUrl> { desktop::fileUrlOf(m_sounds + "b.wav") });
        QCOMPARE(list(*w)->currentRow(), b);
        QCOMPARE(loadedRow(*w), b);
        QTRY_VERIFY(slider(*w)->value() > positionAtPress);
        QCOMPARE(status(), QStringLiteral("Playing"));

        // A click afterwards still plays at once.
        clickRow(*w, b + 1);
        QCOMPARE(loadedRow(*w), b + 1);
    }

    void dropsListAndPlay()
    {
        auto w = start({ "/SORT", m_sounds });
        // Acts out a drop as Qt delivers it: the enter event first, and the drop only if the enter
        // was accepted. False therefore means refused at the enter. Both events are sent
        // synchronously, so the mime data may live on the stack.
        auto drop = [&](const std::string& path) {
            QMimeData data;
            data.setUrls({ desktop::fileUrlOf(path) });
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(w.get(), &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent release(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(w.get(), &release);
            return true;
        };

        QVERIFY(!drop(m_other + "notes.txt"));
        QCOMPARE(listedPaths(list(*w)), freshScan(m_sounds));

        QVERIFY(drop(m_other));
        QCOMPARE(listedPaths(list(*w)), freshScan(m_other)); // sorted, as started
        // A dropped folder is listed with nothing loaded; a dropped file, below, is selected and
        // loaded before the drop returns, without the queued step of a start on a file.
        QCOMPARE(loadedRow(*w), -1);

        QVERIFY(drop(m_sounds + "c.wav"));
        QCOMPARE(listedPaths(list(*w)), freshScan(m_sounds));
        const int c = rowOf(*w, m_sounds + "c.wav");
        QCOMPARE(list(*w)->currentRow(), c);
        QCOMPARE(loadedRow(*w), c);
        QTRY_COMPARE(status(), QStringLiteral("Playing")); // once loaded

        // Another folder dropped while c.wav is described: the panel reads as at a start there.
        auto* infoText = control<QLabel>(*w, "infoText");
        QVERIFY(infoText->text().startsWith("c"));
        QVERIFY(drop(m_other));
        QVERIFY2(infoText->text().startsWith("Sound output is currently set at"),
            qPrintable(infoText->text()));
        QVERIFY(control<QLabel>(*w, "infoTitle")->text().isEmpty());
        QVERIFY(drop(m_sounds + "c.wav"));

        // The list now follows the dropped folder.
        writeWav(m_sounds + "d.wav", 0.1);
        QTRY_COMPARE(listedPaths(list(*w)), freshScan(m_sounds));
    }

    void folderChangesWhileASoundPlays()
    {
        auto w = start({ "/SORT", m_sounds });
        control<QCheckBox>(*w, "loopBox")->click(); // plays on for as long as the test looks
        const int b = rowOf(*w, m_sounds + "b.wav");
        clickRow(*w, b);
        // Half-way is 500 on this knob, so 50 is about 0.3 seconds into b's 6, and `before` is
        // well above zero.
        QTRY_VERIFY(slider(*w)->value() > 50);
        const qlonglong before = property(QStringLiteral("Position")).toLongLong();

        writeWav(m_sounds + "0-new.wav", 0.1); // sorts above b
        fs::remove(m_sounds + "a.wav");
        fs::rename(m_sounds + "c.wav", m_sounds + "Renamed.wav");
        QTRY_COMPARE(listedPaths(list(*w)), freshScan(m_sounds));

        const int bNow = rowOf(*w, m_sounds + "b.wav");
        QCOMPARE(list(*w)->currentRow(), bNow);
        QCOMPARE(loadedRow(*w), bNow);
        QCOMPARE(status(), QStringLiteral("Playing"));
        QCOMPARE(metadata().value("xesam:title").toString(), QStringLiteral("b"));
        QVERIFY(property(QStringLiteral("Position")).toLongLong() > before); // not restarted

        // The playing file itself removed: it plays on from memory, and no other row
        // counts as loaded any more.
        fs::remove(m_sounds + "b.wav");
        QTRY_COMPARE(listedPaths(list(*w)), freshScan(m_sounds));
        QCOMPARE(loadedRow(*w), -1);
    }

    void mediaControllerDrivesTheCdPlayer()
    {
        const auto image = discimage::make(m_dir->path(), "disc", { { 300 }, { 300 }, { 300 } });
        auto w = start({ "/CD", image.path });
        // This asks the bus daemon, not the window, so unlike call() it may block.
        QVERIFY(m_client.interface()->isServiceRegistered(kService));
        QTRY_COMPARE(metadata().value("xesam:title").toString(), QStringLiteral("Track 1"));
        QCOMPARE(status(), QStringLiteral("Stopped"));
        // A CD has 75 sectors to the second, so 300 sectors are 4 seconds, given here in
        // microseconds.
        QCOMPARE(metadata().value("mpris:length").toLongLong(), 4000000); // 300 sectors

        call(kPlayer, QStringLiteral("Play"));
        QTRY_COMPARE(status(), QStringLiteral("Playing"));
        call(kPlayer, QStringLiteral("Next"));
        QTRY_COMPARE(metadata().value("xesam:title").toString(), QStringLiteral("Track 2"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        QVERIFY(!metadata().contains("xesam:url"));

        call(kPlayer, QStringLiteral("SetPosition"),
            { QVariant::fromValue(QDBusObjectPath("/org/sonavo/Sonavo/track/2")), 2000000LL });
        const qlonglong at = property(QStringLiteral("Position")).toLongLong();
        // Playback goes on during the round trip, so the value may be up to 1.5 seconds past the
        // target; 10 ms below it is still accepted.
        QVERIFY2(at >= 1990000 && at < 3500000, QByteArray::number(at));
        QCOMPARE(metadata().value("xesam:title").toString(), QStringLiteral("Track 2"));

        call(kPlayer, QStringLiteral("Pause"));
        QTRY_COMPARE(status(), QStringLiteral("Paused"));
        call(kPlayer, QStringLiteral("PlayPause"));
        QTRY_COMPARE(status(), QStringLiteral("Playing"));
        // From about 2 seconds into track 2, Previous goes to track 1 instead of back to the start
        // of track 2.
        call(kPlayer, QStringLiteral("Previous"));
        QTRY_COMPARE(metadata().value("xesam:title").toString(), QStringLiteral("Track 1"));
        call(kPlayer, QStringLiteral("Stop"));
        QTRY_COMPARE(status(), QStringLiteral("Stopped"));
    }

    void mediaControllerDrivesPlayback()
    {
        auto w = start({ "/SORT", m_sounds });
        QVERIFY(m_client.interface()->isServiceRegistered(kService));
        QCOMPARE(status(), QStringLiteral("Stopped"));
        const int b = rowOf(*w, m_sounds + "b.wav");
        clickRow(*w, b);
        QTRY_COMPARE(status(), QStringLiteral("Playing")); // once loaded
        QVariantMap map = metadata();
        QCOMPARE(map.value("xesam:title").toString(), QStringLiteral("b"));
        QCOMPARE(
            map.value("xesam:url").toString(), desktop::fileUrlOf(m_sounds + "b.wav").toString());
        QCOMPARE(map.value("mpris:length").toLongLong(), 6000000);

        call(kPlayer, QStringLiteral("Next"));
        const int c = rowOf(*w, m_sounds + "c.wav");
        QCOMPARE(list(*w)->currentRow(), c);
        QCOMPARE(loadedRow(*w), c);
        // The row changes at once but the load finishes later, so status and metadata are read
        // only after it.
        QTRY_VERIFY(!w->player().isLoading());
        QCOMPARE(status(), QStringLiteral("Playing"));
        map = metadata();
        QCOMPARE(map.value("xesam:title").toString(), QStringLiteral("c"));

        // Half-way, as a drag of the position slider there.
        call(kPlayer, QStringLiteral("SetPosition"),
            { QVariant::fromValue(map.value("mpris:trackid").value<QDBusObjectPath>()),
                3000000LL });
        w->player().updatePosition(); // the knob shows it from the next tick on
        // 3 of 6 seconds is 500 on the knob; the 20 either way is 120 ms of sound.
        QVERIFY(qAbs(slider(*w)->value() - 500) <= 20);
        const qlonglong at = property(QStringLiteral("Position")).toLongLong();
        QVERIFY2(at >= 2990000 && at < 5000000, QByteArray::number(at));

        call(kPlayer, QStringLiteral("PlayPause"));
        QCOMPARE(status(), QStringLiteral("Paused"));
        const qlonglong paused = property(QStringLiteral("Position")).toLongLong();
        // Paused: the output no longer plays and the tick sleeps, so nothing moves on.
        QVERIFY(!w->player().isPlaying());
        QVERIFY(!control<QTimer>(w->player(), "positionTimer")->isActive());
        QCOMPARE(property(QStringLiteral("Position")).toLongLong(), paused);
        call(kPlayer, QStringLiteral("PlayPause"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        QTRY_VERIFY(property(QStringLiteral("Position")).toLongLong() > paused);

        call(kPlayer, QStringLiteral("Stop"));
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QCOMPARE(loadedRow(*w), c); // stopped, still loaded
    }
};

QTEST_MAIN(DesktopWindowTest)
#include "tst_desktop_window.moc"
