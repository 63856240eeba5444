// "sonavo /CD <image>" end to end: the main window's CD set-up, the track buttons showing
// what the ticks tell, a track heard bit for bit through the disk driver, the slider's drag,
// the compact form, and a run without a drive.

#include "app/CommandLine.h"
#include "cd/CdButtonBar.h"
#include "cd/CdWindow.h"
#include "cdaudio/DiscImage.h"
#include "controls/KnobSlider.h"
#include "playback/CdPlayback.h"
#include "playback/Player.h"
#include "support/TempDir.h"
#include "support/WindowControl.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>

using cdaudio::makeTmsf;
using cdaudio::Mode;
using testsupport::control;

namespace {

// Closes every modal box as soon as it shows and keeps its text.
class BoxCatcher : public QObject {
public:
    QStringList texts;
    BoxCatcher()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->close();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

std::unique_ptr<MainWindow> makeWindow(const std::vector<std::string>& args)
{
    return std::make_unique<MainWindow>(parseCommandLine(args));
}

cdaudio::CdPlayer& cdPlayerOf(const MainWindow& window) { return window.player().cd()->cdPlayer(); }

// The track buttons that are down, and the number that take clicks.
QList<int> downButtons(const CdWindow& cd)
{
    QList<int> down;
    for (int k = 1; k <= CdWindow::kTrackButtons; ++k) {
        if (cd.trackButton(k)->isChecked())
            down.push_back(k);
    }
    return down;
}
int enabledButtons(const CdWindow& cd)
{
    int n = 0;
    for (int k = 1; k <= CdWindow::kTrackButtons; ++k)
        n += cd.trackButton(k)->isEnabled();
    return n;
}

QByteArray readFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 16-bit stereo frames without the silent ones.
QByteArray sounding(const QByteArray& bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        if (bytes[i] | bytes[i + 1] | bytes[i + 2] | bytes[i + 3])
            out.append(bytes.constData() + i, 4);
    }
    return out;
}

} // namespace

class TestCdWindow : public QObject {
    Q_OBJECT
    testsupport::TempDir m_dir { "sonavo-cdwindow" };
    std::string m_capture = m_dir / "capture.raw";

    void writeSettings(int reduced)
    {
        std::ofstream(m_dir / "Sonavo.ini")
            << "[Sonavo settings]\nWindowX=40\nWindowY=50\nReduced=" << reduced << "\n";
    }

private slots:
    void init()
    {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_dir.path()));
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(m_capture));
        qputenv("SDL_DISKAUDIODELAY", "2");
        // The engine outlives a window: left open, the device of an earlier test would go on
        // writing that test's sound into this one's capture. Reopened, it starts a new file.
        audio::Engine::instance().close();
    }
    void setUpTurnsTheWindowIntoTheCdPlayer();
    void trackButtonsShowTheTrackThatPlays();
    void aButtonBeyondTheDiscPutsTheLastTrackDown();
    void barAndRandomButtonActOnTheDisc();
    void aClickedTrackIsHeardExactly();
    void draggingThePositionSliderSeeksOnRelease();
    void compactFormHidesThePosition();
    void withoutADriveTheWindowStaysUsable_data();
    void withoutADriveTheWindowStaysUsable();
    void aCdRunKeepsTheCompactSetting();
    void theDownButtonIsTheTrackThatPlays();
    void aFolderArgumentLeavesTheDefaultDrive();
    void placedAtItsOwnSize();
    void spaceAndEnterPressNoButton();
};

// Track 1 is data: its button plays track 2, whose button goes down, also after another
// track's button was down.
void TestCdWindow::theDownButtonIsTheTrackThatPlays()
{
    qputenv("SDL_AUDIODRIVER", "none"); // nothing plays to its end while the test looks
    const auto image
        = discimage::make(m_dir.path(), "data", { { 30, false }, { 30 }, { 30 } });
    auto window = makeWindow({ "/CD", image.path });
    MainWindow& f = *window;
    CdWindow& cd = *f.cdWindow();
    for (int first : { 1, 2, 3 }) {
        QTest::mouseClick(cd.trackButton(first), Qt::LeftButton);
        f.player().updatePosition();
        QTest::mouseClick(cd.trackButton(1), Qt::LeftButton);
        f.player().updatePosition();
        QCOMPARE(f.windowTitle(), QStringLiteral("Discora - Track 2/3"));
        QCOMPARE(downButtons(cd), QList<int> { 2 });
    }
}

// Whatever has the keyboard focus (the Random button keeps it after a click), Space and
// Enter play nothing in the CD window.
void TestCdWindow::spaceAndEnterPressNoButton()
{
    qputenv("SDL_AUDIODRIVER", "none");
    const auto image = discimage::make(m_dir.path(), "keys", { { 30 }, { 30 } });
    auto window = makeWindow({ "/CD", image.path });
    MainWindow& f = *window;
    f.show();
    QApplication::setActiveWindow(&f);
    QVERIFY(QTest::qWaitForWindowActive(&f));
    auto* random = control<QToolButton>(f, "randomButton");
    random->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), random);
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
        QTest::keyClick(random, key);
        QCOMPARE(cdPlayerOf(f).mode(), Mode::Stopped);
    }
}

void TestCdWindow::setUpTurnsTheWindowIntoTheCdPlayer()
{
    const auto image = discimage::make(m_dir.path(), "layout", { { 30 }, { 30 }, { 30 } });
    auto window = makeWindow({ "/CD", image.path });
    MainWindow& f = *window;
    QCOMPARE(f.size(), QSize(247, 225)); // 253 x 250 outside
    QCOMPARE(f.windowTitle(), QStringLiteral("Discora"));
    QCOMPARE(f.player().state().playMode, PlayMode::Cd);
    for (const char* name : { "soundList", "volumeBox", "rateBox", "stopButton", "controlsFrame",
             "infoFrame", "infoTitle", "infoText", "loopBox", "defaultsButton", "aboutButton" })
        QVERIFY2(control(f, name)->isHidden(), name);
    for (const char* name : { "windowFrame", "backdrop", "positionBox", "trackBox" })
        QVERIFY2(!control(f, name)->isHidden(), name);
    auto* positionBox = control<QGroupBox>(f, "positionBox");
    auto* slider = control<KnobSlider>(f, "positionSlider");
    QCOMPARE(positionBox->geometry(), QRect(8, 160, 230, 57));
    QCOMPARE(positionBox->title(), QStringLiteral("Position"));
    QCOMPARE(slider->width(), 213);
    QVERIFY(!slider->focusOnClick());
    QCOMPARE(slider->tickInterval(), 37);
    QCOMPARE(slider->bigTickEvery(), 3);
    QCOMPARE(slider->value(), 0);
    QCOMPARE(f.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
        control<QLabel>(f, "cdIcon")->pixmap().toImage().convertToFormat(QImage::Format_ARGB32));
    // Without a list there is nothing to drag, drop or follow.
    QVERIFY(!f.folderFollow() && !f.soundDragDrop());

    CdWindow* cd = f.cdWindow();
    QVERIFY(cd);
    struct Place {
        int k;
        QRect geometry;
    };
    for (const Place& p : { Place { 1, { 10, 20, 21, 18 } }, Place { 10, { 199, 20, 21, 18 } },
             Place { 11, { 10, 38, 21, 18 } }, Place { 50, { 199, 92, 21, 18 } } }) {
        QToolButton* b = cd->trackButton(p.k);
        QCOMPARE(b->parentWidget(), control(f, "trackBox"));
        QCOMPARE(b->geometry(), p.geometry);
        QCOMPARE(b->text(), QString::number(p.k));
    }
    QVERIFY(!cd->trackButton(0) && !cd->trackButton(51));
    // Before the first tick every button takes clicks and none is down.
    QCOMPARE(enabledButtons(*cd), 50);
    QCOMPARE(downButtons(*cd), QList<int> {});
    QTest::mouseClick(cd->trackButton(2), Qt::LeftButton);
    QCOMPARE(downButtons(*cd), QList<int> { 2 }); // at once
    QTest::mouseClick(cd->trackButton(3), Qt::LeftButton);
    QCOMPARE(downButtons(*cd), QList<int> { 3 }); // exclusive

    // The 50 ms tick brings the display in line with the player.
    f.player().updatePosition();
    QCOMPARE(f.windowTitle(), QStringLiteral("Discora - Track 3/3"));
    QCOMPARE(positionBox->title(), QStringLiteral("Time 0:00"));
    QCOMPARE(enabledButtons(*cd), 3);
    QVERIFY(cd->trackButton(3)->isEnabled() && !cd->trackButton(4)->isEnabled());
}

// Track 2 is 4 minutes of silence; 60 tracks, 10 more than there are buttons. The positions
// are set standing still, so the ticks see them however fast the disk driver plays.
void TestCdWindow::trackButtonsShowTheTrackThatPlays()
{
    std::vector<discimage::Track> tracks(60, discimage::Track { 30 });
    tracks[1] = discimage::Track { 4 * 60 * 75, true, true };
    const auto image = discimage::make(m_dir.path(), "sixty", tracks);
    auto window = makeWindow({ "/CD", image.path });
    MainWindow& f = *window;
    CdWindow& cd = *f.cdWindow();
    auto* slider = control<KnobSlider>(f, "positionSlider");
    auto* positionBox = control<QGroupBox>(f, "positionBox");

    QTest::mouseClick(cd.trackButton(2), Qt::LeftButton);
    cdPlayerOf(f).setPosition(cdaudio::makeTmsf(2, 2, 0, 0));
    f.player().updatePosition();
    QCOMPARE(enabledButtons(cd), 50);
    QCOMPARE(downButtons(cd), QList<int> { 2 });
    QCOMPARE(f.windowTitle(), QStringLiteral("Discora - Track 2/60"));
    QCOMPARE(positionBox->title(), QStringLiteral("Time 2:00"));
    QCOMPARE(slider->value(), 500); // 1001 * 120000 / 240000

    // Track 55 has no button: the one down stays down.
    QTest::mouseClick(cd.trackButton(7), Qt::LeftButton);
    cdPlayerOf(f).setPosition(cdaudio::makeTmsf(55, 0, 0, 0));
    f.player().updatePosition();
    QCOMPARE(f.windowTitle(), QStringLiteral("Discora - Track 55/60"));
    QCOMPARE(downButtons(cd), QList<int> { 7 });
    f.player().updatePosition();
    QCOMPARE(downButtons(cd), QList<int> { 7 });
}

void TestCdWindow::aButtonBeyondTheDiscPutsTheLastTrackDown()
{
    qputenv("SDL_AUDIODRIVER", "none"); // nothing plays on: the position stays where it went
    const auto image
        = discimage::make(m_dir.path(), "five", std::vector<discimage::Track>(5, { 30 }));
    auto window = makeWindow({ "/CD", image.path });
    CdWindow& cd = *window->cdWindow();
    QTest::mouseClick(cd.trackButton(7), Qt::LeftButton); // before the first tick it takes it
    QCOMPARE(downButtons(cd), QList<int> { 7 });
    QCOMPARE(cdaudio::tmsfTrack(cdPlayerOf(*window).position()), 5);
    cdPlayerOf(*window).setPosition(cdaudio::makeTmsf(5, 0, 0, 0));
    window->player().updatePosition();
    QCOMPARE(downButtons(cd), QList<int> { 5 });
    QCOMPARE(enabledButtons(cd), 5);
}

// Clicks on the bar and the Random button reach the disc; whatever the disc does, the bar
// takes clicks.
void TestCdWindow::barAndRandomButtonActOnTheDisc()
{
    qputenv("SDL_AUDIODRIVER", "none"); // nothing plays to its end while the test looks
    const auto image = discimage::make(m_dir.path(), "bar", { { 30 }, { 30 } });
    auto window = makeWindow({ "/CD", image.path });
    MainWindow& f = *window;
    auto* bar = control<CdButtonBar>(f, "cdButtonBar");
    auto allEnabled = [&] {
        for (CdButton b : CdButtonBar::kShown) {
            if (!bar->button(b)->isEnabled())
                return false;
        }
        return true;
    };
    QVERIFY(allEnabled());
    QTest::mouseClick(bar->button(CdButton::Pause), Qt::LeftButton);
    QCOMPARE(cdPlayerOf(f).mode(), Mode::Stopped); // nothing to pause
    QTest::mouseClick(bar->button(CdButton::Play), Qt::LeftButton);
    QCOMPARE(cdPlayerOf(f).mode(), Mode::Playing);
    QTest::mouseClick(bar->button(CdButton::Pause), Qt::LeftButton);
    QCOMPARE(cdPlayerOf(f).mode(), Mode::Paused);
    f.player().updatePosition();
    QVERIFY(allEnabled());
    QTest::mouseClick(control(f, "randomButton"), Qt::LeftButton);
    QCOMPARE(cdPlayerOf(f).mode(), Mode::Playing);
    const int drawn = cdaudio::tmsfTrack(cdPlayerOf(f).position());
    QVERIFY2(drawn == 1 || drawn == 2, QByteArray::number(drawn));
    QTest::mouseClick(bar->button(CdButton::Eject), Qt::LeftButton);
    QCOMPARE(cdPlayerOf(f).mode(), Mode::Open);
    f.player().updatePosition();
    QVERIFY(allEnabled());
    QCOMPARE(enabledButtons(*f.cdWindow()), 0);
    QCOMPARE(f.windowTitle(), QStringLiteral("Discora"));
    QCOMPARE(
        control<QGroupBox>(f, "positionBox")->title(), QStringLiteral("Waiting for an audio CD"));
}

void TestCdWindow::aClickedTrackIsHeardExactly()
{
    const auto image = discimage::make(m_dir.path(), "heard", { { 40 }, { 60 }, { 30 } });
    {
        auto window = makeWindow({ "/CD", image.path });
        QTest::mouseClick(window->cdWindow()->trackButton(2), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(cdPlayerOf(*window).mode(), Mode::Stopped, 20000); // the end
        window->openSoundDevice(); // nothing in CD mode
    }
    audio::Engine::instance().close();
    // The driver runs faster than real time and a busy machine may hold up the reader, so
    // silent frames are left out on both sides: what sounds is tracks 2 and 3, sample for
    // sample, and nothing else.
    QByteArray want;
    for (int k : { 2, 3 }) {
        for (float v : image.expected(k, 0, std::size_t(k == 2 ? 60 : 30) * discimage::kFrames)) {
            const auto s = uint16_t(int16_t(std::lround(v * 32768.0f)));
            want.append(char(s & 0xFF)).append(char(s >> 8));
        }
    }
    QCOMPARE(sounding(readFile(m_capture)), sounding(want));
}

void TestCdWindow::draggingThePositionSliderSeeksOnRelease()
{
    // Track 1 is 2 minutes of silence: half way (slider 500) is 120000 * 500 / 1001 = 59940 ms.
    // Without a sound device nothing plays, so the position stays where the release put it
    // however long this thread is held up.
    qputenv("SDL_AUDIODRIVER", "none");
    const auto image
        = discimage::make(m_dir.path(), "drag", { { 2 * 60 * 75, true, true }, { 30 } });
    auto window = makeWindow({ "/CD", image.path });
    MainWindow& f = *window;
    cdaudio::CdPlayer& player = cdPlayerOf(f);
    auto* slider = control<KnobSlider>(f, "positionSlider");
    QTest::mouseClick(f.cdWindow()->trackButton(1), Qt::LeftButton);
    f.player().updatePosition();
    const QString caption = f.windowTitle();
    slider->changeValue(500); // a drag fires changed
    QVERIFY(f.player().state().positionDragging);
    player.eject(); // while dragging, the tick changes nothing
    f.player().updatePosition();
    QCOMPARE(f.windowTitle(), caption);
    QCOMPARE(slider->value(), 500);
    player.eject();
    QVERIFY(player.play());
    f.player().updatePosition(); // dragging still: the last poll stays valid
    emit slider->released(slider);
    QVERIFY(!f.player().state().positionDragging);
    QCOMPARE(player.mode(), Mode::Playing);
    QVERIFY(!audio::Engine::instance().isOpen());
    QCOMPARE(player.position(), makeTmsf(1, 0, 59, 70)); // 59940 ms: sector 4495.5
}

void TestCdWindow::compactFormHidesThePosition()
{
    const auto image = discimage::make(m_dir.path(), "compact", { { 30 } });
    auto window = makeWindow({ "/CD", image.path });
    MainWindow& f = *window;
    QWidget* positionBox = control(f, "positionBox");
    f.toggleCompact();
    QCOMPARE(f.size(), QSize(247, 162)); // 187 outside
    QVERIFY(positionBox->isHidden());
    f.toggleCompact();
    QCOMPARE(f.size(), QSize(247, 225));
    QVERIFY(!positionBox->isHidden());
}

void TestCdWindow::withoutADriveTheWindowStaysUsable_data()
{
    QTest::addColumn<int>("reduced");
    QTest::newRow("expanded") << 0;
    QTest::newRow("compact") << 1;
}

// No drive behind the name: the open's error box, the normal layout, and at the end a second
// box from the CD stop, after which the shutdown still saves the settings.
void TestCdWindow::withoutADriveTheWindowStaysUsable()
{
    QFETCH(int, reduced);
    writeSettings(reduced);
    const std::string device = m_dir / "sr7";
    BoxCatcher boxes;
    auto window = makeWindow({ "/CD", device });
    QCOMPARE(boxes.texts,
        QStringList { QString::fromStdString("No CD drive or disc image at " + device + ".") });
    MainWindow& f = *window;
    QCOMPARE(f.player().state().playMode, PlayMode::Wave);
    QCOMPARE(f.size(), QSize(reduced ? 145 : 329, 397));
    QCOMPARE(f.windowTitle(), QStringLiteral("Sonavo"));
    auto* list = control<QListWidget>(f, "soundList");
    QVERIFY(!list->isHidden());
    QCOMPARE(list->count(), 0);
    QVERIFY(control(f, "trackBox")->isHidden());
    QVERIFY(!f.cdWindow());
    f.player().updatePosition();
    f.move(60, 70);
    window.reset();
    QCOMPARE(boxes.texts.size(), 2);
    QCOMPARE(boxes.texts[1], QStringLiteral("No MCI device open."));
    const QByteArray ini = readFile(m_dir / "Sonavo.ini");
    QVERIFY(ini.contains("WindowX=60"));
    QVERIFY(ini.contains("WindowY=70"));
    QVERIFY(ini.contains("Reduced=" + QByteArray::number(reduced)));
}

void TestCdWindow::aCdRunKeepsTheCompactSetting()
{
    const auto image = discimage::make(m_dir.path(), "keep", { { 30 } });
    for (int reduced : { 0, 1 }) {
        writeSettings(reduced);
        makeWindow({ "/CD", image.path }).reset();
        QVERIFY(readFile(m_dir / "Sonavo.ini").contains("Reduced=" + QByteArray::number(reduced)));
    }
}

// Only a device node or a disc image selects: a folder given with "/CD" is ignored, so the
// run is the default drive's, as with no argument at all.
void TestCdWindow::aFolderArgumentLeavesTheDefaultDrive()
{
    const auto run = [](const std::vector<std::string>& args) {
        BoxCatcher boxes;
        auto window = makeWindow(args);
        const bool opened = window->cdWindow() != nullptr;
        const QStringList texts = boxes.texts;
        window.reset();
        return std::make_pair(opened, texts.value(0));
    };
    const auto alone = run({ "/CD" });
    const auto withFolder = run({ "/CD", "/W", m_dir.path() });
    QCOMPARE(withFolder, alone);
    QVERIFY(!withFolder.second.contains(QString::fromStdString(m_dir.path())));
}

// The stored place is kept while the CD window fits there on the screen, though the normal
// window would not.
void TestCdWindow::placedAtItsOwnSize()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint stored(screen.right() + 1 - 260, screen.bottom() + 1 - 260);
    std::ofstream(m_dir / "Sonavo.ini") << "[Sonavo settings]\nWindowX=" << stored.x()
                                        << "\nWindowY=" << stored.y() << "\nReduced=0\n";
    const auto image = discimage::make(m_dir.path(), "placed", { { 30 } });
    auto window = makeWindow({ "/CD", image.path });
    QVERIFY(window->cdWindow());
    QCOMPARE(window->pos(), stored);
}

QTEST_MAIN(TestCdWindow)
#include "tst_cdwindow.moc"
