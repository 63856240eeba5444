// "sonavo /CD <image>" end to end: the main window's CD set-up, a track heard bit for bit
// through the disk driver, the slider's drag, the compact form, and a run without a drive.

#include "cd/CdMode.h"
#include "cdaudio/DiscImage.h"
#include "controls/KnobSlider.h"
#include "state/SharedState.h"
#include "support/TempDir.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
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
    WindowArguments arguments;
    arguments.args = args;
    return std::make_unique<MainWindow>(arguments);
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
    void aClickedTrackIsHeardExactly();
    void draggingThePositionSliderSeeksOnRelease();
    void compactFormHidesThePosition();
    void withoutADriveTheWindowStaysUsable_data();
    void withoutADriveTheWindowStaysUsable();
    void aCdRunKeepsTheCompactSetting();
};

void TestCdWindow::setUpTurnsTheWindowIntoTheCdPlayer()
{
    const auto image = discimage::make(m_dir.path(), "layout", { { 30 }, { 30 }, { 30 } });
    auto window = makeWindow({ "/CD", image.path });
    MainWindow& f = *window;
    QCOMPARE(f.size(), QSize(247, 225)); // 253 x 250 outside
    QCOMPARE(f.windowTitle(), QStringLiteral("Discora"));
    QCOMPARE(f.state().playMode, PlayMode::Cd);
    const QWidget* fileControls[]
        = { f.soundList, f.volumeBox, f.rateBox, f.stopButton, f.controlsFrame, f.infoFrame,
              f.infoTitle, f.infoText, f.loopBox, f.defaultsButton, f.aboutButton };
    for (const QWidget* w : fileControls)
        QVERIFY(w->isHidden());
    QVERIFY(!f.windowFrame->isHidden() && !f.backdrop->isHidden() && !f.positionBox->isHidden());
    QVERIFY(!f.trackBox->isHidden());
    QCOMPARE(f.positionBox->geometry(), QRect(8, 160, 230, 57));
    QCOMPARE(f.positionBox->title(), QStringLiteral("Position"));
    QCOMPARE(f.positionSlider->width(), 213);
    QVERIFY(!f.positionSlider->focusOnClick());
    QCOMPARE(f.positionSlider->tickInterval(), 37);
    QCOMPARE(f.positionSlider->bigTickEvery(), 3);
    QCOMPARE(f.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
        f.cdIcon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32));

    CdMode* cd = f.cdMode();
    QVERIFY(cd);
    struct Place {
        int k;
        QRect geometry;
    };
    for (const Place& p : { Place { 1, { 10, 20, 21, 18 } }, Place { 10, { 199, 20, 21, 18 } },
             Place { 11, { 10, 38, 21, 18 } }, Place { 50, { 199, 92, 21, 18 } } }) {
        QToolButton* b = cd->trackButton(p.k);
        QCOMPARE(b->parentWidget(), f.trackBox);
        QCOMPARE(b->geometry(), p.geometry);
        QCOMPARE(b->text(), QString::number(p.k));
        QVERIFY(b->isEnabled() && !b->isChecked());
    }
    QTest::mouseClick(cd->trackButton(2), Qt::LeftButton);
    QTest::mouseClick(cd->trackButton(3), Qt::LeftButton);
    QVERIFY(!cd->trackButton(2)->isChecked() && cd->trackButton(3)->isChecked()); // exclusive

    // The window's 50 ms tick brings the display in line with the player.
    f.updatePosition();
    QCOMPARE(f.windowTitle(), QStringLiteral("Discora - Track 3/3"));
    QCOMPARE(f.positionBox->title(), QStringLiteral("Time 0:00"));
    QVERIFY(!cd->trackButton(4)->isEnabled());
}

void TestCdWindow::aClickedTrackIsHeardExactly()
{
    const auto image = discimage::make(m_dir.path(), "heard", { { 40 }, { 60 }, { 30 } });
    {
        auto window = makeWindow({ "/CD", image.path });
        CdMode* cd = window->cdMode();
        QTest::mouseClick(cd->trackButton(2), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(cd->player().mode(), Mode::Stopped, 20000); // the disc's end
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
    CdMode* cd = f.cdMode();
    QTest::mouseClick(cd->trackButton(1), Qt::LeftButton);
    f.updatePosition();
    const QString caption = f.windowTitle();
    f.positionSlider->changeValue(500); // a drag fires changed
    QVERIFY(f.state().positionDragging);
    cd->player().eject(); // while dragging, the tick changes nothing
    f.updatePosition();
    QCOMPARE(f.windowTitle(), caption);
    cd->player().eject();
    QVERIFY(cd->player().play());
    f.updatePosition(); // dragging still: the last poll stays valid
    emit f.positionSlider->released(f.positionSlider);
    QVERIFY(!f.state().positionDragging);
    QCOMPARE(cd->player().mode(), Mode::Playing);
    QVERIFY(!audio::Engine::instance().isOpen());
    QCOMPARE(cd->player().position(), makeTmsf(1, 0, 59, 70)); // 59940 ms: sector 4495.5
}

void TestCdWindow::compactFormHidesThePosition()
{
    const auto image = discimage::make(m_dir.path(), "compact", { { 30 } });
    auto window = makeWindow({ "/CD", image.path });
    MainWindow& f = *window;
    f.toggleCompact();
    QCOMPARE(f.size(), QSize(247, 162)); // 187 outside
    QVERIFY(f.positionBox->isHidden());
    f.toggleCompact();
    QCOMPARE(f.size(), QSize(247, 225));
    QVERIFY(!f.positionBox->isHidden());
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
    QCOMPARE(f.state().playMode, PlayMode::Wave);
    QCOMPARE(f.size(), QSize(reduced ? 145 : 329, 397));
    QCOMPARE(f.windowTitle(), QStringLiteral("Sonavo"));
    QVERIFY(!f.soundList->isHidden());
    QCOMPARE(f.soundList->count(), 0);
    QVERIFY(f.trackBox->isHidden());
    QVERIFY(!f.cdMode() || !f.cdMode()->trackButton(1));
    f.updatePosition();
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

QTEST_MAIN(TestCdWindow)
#include "tst_cdwindow.moc"
