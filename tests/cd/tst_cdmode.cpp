// The CD mode's window logic on a small rig of the controls it uses, over disc images and
// drives the tests make: the poll's display table, the buttons and the position slider.

#include "cd/CdMode.h"
#include "cdaudio/DiscImage.h"
#include "cdaudio/FakeDisc.h"
#include "controls/SliderDesigns.h"
#include "state/SharedState.h"
#include "support/TempDir.h"

#include <QGroupBox>
#include <QLabel>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QToolButton>

using cdaudio::CdPlayer;
using cdaudio::DiscState;
using cdaudio::makeTmsf;
using cdaudio::Mode;
using discimage::Track;

namespace {

constexpr int kSecond = 75; // sectors
constexpr int kMinute = 60 * kSecond;

// The window's controls the CD mode touches, laid out as the window has them.
struct Rig {
    // Members are destroyed in reverse order, so cd goes first, while the state, window and
    // generator it was given still exist. The widgets are plain pointers because the window owns
    // them through their parents.
    SharedState state;
    QWidget window;
    QWidget* fileControl = new QWidget(&window);
    QGroupBox* positionBox = new QGroupBox(QStringLiteral("Position"), &window);
    KnobSlider* slider = new KnobSlider(positionBox);
    QGroupBox* trackBox = new QGroupBox(QStringLiteral("Tracks"), &window);
    QLabel* cdIcon = new QLabel(trackBox);
    QToolButton* random = new QToolButton(trackBox);
    CdButtonBar* bar = new CdButtonBar(trackBox);
    // A fixed seed makes the random button draw the same tracks in every run.
    QRandomGenerator generator { 42 };
    // Messages of exceptions thrown by button handlers, in order of arrival.
    std::vector<QString> errors;
    // Not owned: it points at the player handed to cd and is valid as long as cd is.
    CdPlayer* player = nullptr;
    std::unique_ptr<CdMode> cd;

    Rig()
    {
        positionBox->setGeometry(152, 288, 161, 57);
        slider->setGeometry(design::kPositionSlider.bounds);
        slider->applySettings(design::kPositionSlider.settings);
        trackBox->hide();
        cdIcon->setPixmap(QPixmap(QStringLiteral(":/pictures/CdIcon.xpm")));
        bar->move(10, 116);
        auto owned = std::make_unique<CdPlayer>(CdPlayer::Output::Manual);
        // Taken before the move below, after which owned is null.
        player = owned.get();
        const CdWindowControls controls { .window = &window,
            .fileControls = { fileControl },
            .positionBox = positionBox,
            .positionSlider = slider,
            .trackBox = trackBox,
            .cdIcon = cdIcon,
            .randomButton = random,
            .buttonBar = bar };
        // The third-last piece is the guard that runs handlers: it catches what they throw, since
        // an exception must not travel through Qt's event delivery, and keeps the text for the
        // tests.
        cd = std::make_unique<CdMode>(
            state, controls, generator,
            [this](const std::function<void()>& handler) {
                try {
                    handler();
                } catch (const std::exception& e) {
                    errors.push_back(QString::fromUtf8(e.what()));
                }
            },
            std::move(owned));
    }

    // Buttons are numbered from 1, like the tracks.
    QToolButton* button(int k) const { return cd->trackButton(k); }
    int enabledCount() const
    {
        int n = 0;
        for (int k = 1; k <= CdMode::kTrackButtons; ++k)
            n += button(k)->isEnabled();
        return n;
    }
    // The lowest button that is down, or 0 if none is.
    int downButton() const
    {
        for (int k = 1; k <= CdMode::kTrackButtons; ++k) {
            if (button(k)->isChecked())
                return k;
        }
        return 0;
    }
    // The window's 50 ms tick.
    void tick() { cd->updatePosition(); }
    // Plays on for `ms` milliseconds of output.
    void play(int ms) { discimage::render(*player, std::size_t(ms) * 441 / 10); }
};

// Listening also moves the player on, so a second call returns the sound after the first. 588
// frames make one sector (44100 / 75).
std::vector<float> heard(Rig& rig, std::size_t frames)
{
    return discimage::render(*rig.player, frames);
}

} // namespace

class TestCdMode : public QObject {
    Q_OBJECT
    testsupport::TempDir m_dir { "sonavo-cdmode" };

    // Each image of a test class run lies in the same temporary folder under its own name.
    discimage::Image image(const char* name, std::vector<Track> tracks)
    {
        return discimage::make(m_dir.path(), name, tracks);
    }

private slots:
    void zeroPaddedKeepsTheLastDigits_data();
    void zeroPaddedKeepsTheLastDigits();
    void beforeTheFirstTick();
    void displayFollowsTheDrive_data();
    void displayFollowsTheDrive();
    void aTrackButtonPlaysItsTrackFromTheStart();
    void aButtonBeyondTheDiscPlaysTheLastTrack();
    void randomPlaysATrackOfTheDisc();
    void barStopGoesBackToTheTrackStartInstead();
    void releasingTheSliderSeeksInsideTheTrack();
    void anHourLongTrackKeepsItsProportions();
    void moreThanFiftyTracks();
    void aDataTrackButtonPlaysTheNextAudioTrack();
    void aReaderStuckInAReadHoldsUpNothing();
};

void TestCdMode::zeroPaddedKeepsTheLastDigits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("7") << 7 << 2 << "07";
    QTest::newRow("0") << 0 << 2 << "00";
    QTest::newRow("59") << 59 << 2 << "59";
    QTest::newRow("123 keeps its last two") << 123 << 2 << "23";
    QTest::newRow("width 4") << 42 << 4 << "0042";
}

void TestCdMode::zeroPaddedKeepsTheLastDigits()
{
    QFETCH(int, value);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(zeroPadded(value, width), text);
}

// Shows what setUp does by itself: it switches the window to CD mode, but titles, slider and
// buttons stay as they are until a tick reads the drive.
void TestCdMode::beforeTheFirstTick()
{
    Rig rig;
    rig.cd->setUp(image("three", { { 30 }, { 30 }, { 30 } }).path);
    QCOMPARE(rig.window.windowTitle(), QStringLiteral("Discora"));
    QCOMPARE(rig.positionBox->title(), QStringLiteral("Position"));
    QCOMPARE(rig.enabledCount(), 50);
    QCOMPARE(rig.downButton(), 0);
    QCOMPARE(rig.slider->value(), 0);
    QCOMPARE(rig.state.playMode, PlayMode::Cd);
    // The window is never shown, so isVisible() would be false for every control. isHidden() tells
    // whether the control itself was hidden.
    QVERIFY(rig.fileControl->isHidden());
    QVERIFY(!rig.trackBox->isHidden());
}

// The three rows of the display table (a drive never reports seeking or recording here).
void TestCdMode::displayFollowsTheDrive_data()
{
    QTest::addColumn<int>("drive"); // -1 a 12-track image, else a DiscState of a fake drive
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("positionTitle");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<int>("down");
    QTest::addColumn<int>("slider");
    // Without a disc the slider keeps the 300 set before the tick, and button 1 is down although
    // no button is enabled.
    QTest::newRow("no disc") << int(DiscState::NoDisc) << "Discora"
                             << "Waiting for an audio CD" << 0 << 1 << 300;
    QTest::newRow("door open") << int(DiscState::DoorOpen) << "Discora"
                               << "Waiting for an audio CD" << 0 << 1 << 300;
    // Track 3 is 4 minutes long, played from 2:05: 1001 * 125000 / 240000 = 521.
    QTest::newRow("track 3 of 12 at 2:05") << -1 << "Discora - Track 3/12"
                                           << "Time 2:05" << 12 << 3 << 521;
}

void TestCdMode::displayFollowsTheDrive()
{
    QFETCH(int, drive);
    QFETCH(QString, caption);
    QFETCH(QString, positionTitle);
    QFETCH(int, enabled);
    QFETCH(int, down);
    QFETCH(int, slider);
    Rig rig;
    if (drive >= 0) {
        rig.cd->setUp(
            std::make_unique<discimage::FakeDrive>(std::vector<int> { 30 }, DiscState(drive)));
    } else {
        std::vector<Track> tracks(12, Track { 30 });
        // Index 2 is track 3. 4 * 4500 sectors make 240000 ms, the divisor in the table's example.
        tracks[2] = Track { 4 * kMinute, true, true };
        rig.cd->setUp(image("twelve", tracks).path);
        rig.player->setPosition(makeTmsf(3, 2, 5, 0));
        QVERIFY(rig.player->play());
    }
    // A value that no row would compute: it must survive without a disc and give way to 521 with
    // one.
    rig.slider->setValue(300);
    rig.tick();
    QCOMPARE(rig.window.windowTitle(), caption);
    QCOMPARE(rig.positionBox->title(), positionTitle);
    QCOMPARE(rig.enabledCount(), enabled);
    // The count does not say where the enabled buttons end. With 12 tracks, button 12 must be on
    // and 13 off. With none enabled there is no button 0 to ask.
    if (enabled > 0)
        QVERIFY(rig.button(enabled)->isEnabled() && !rig.button(enabled + 1)->isEnabled());
    QCOMPARE(rig.downButton(), down);
    QCOMPARE(rig.slider->value(), slider);
    // The player has one current time format that decides how position() reads. A tick must leave
    // it at track and time, as the other tests expect.
    QCOMPARE(rig.player->timeFormat(), cdaudio::TimeFormat::Tmsf);
}

void TestCdMode::aTrackButtonPlaysItsTrackFromTheStart()
{
    Rig rig;
    const discimage::Image disc = image("click", { { 30 }, { 45 }, { 30 } });
    rig.cd->setUp(disc.path);
    rig.tick();
    QTest::mouseClick(rig.button(2), Qt::LeftButton);
    QCOMPARE(rig.downButton(), 2); // at once
    // Compares the samples themselves, which proves both the track and that it began at its first
    // frame. 2048 frames are about 3.5 of its 45 sectors, so the tick below still finds track 2.
    QVERIFY(heard(rig, 2048) == disc.expected(2, 0, 2048));
    rig.tick();
    QCOMPARE(rig.window.windowTitle(), QStringLiteral("Discora - Track 2/3"));
    QCOMPARE(rig.downButton(), 2);
    QVERIFY(rig.errors.empty());
}

void TestCdMode::aButtonBeyondTheDiscPlaysTheLastTrack()
{
    Rig rig;
    const discimage::Image disc = image("five", std::vector<Track>(5, Track { 30 }));
    rig.cd->setUp(disc.path); // before the first tick every button is enabled
    QTest::mouseClick(rig.button(7), Qt::LeftButton);
    // The clicked button goes down although track 5 is what plays. The next tick puts that right.
    QCOMPARE(rig.downButton(), 7);
    QVERIFY(heard(rig, 1024) == disc.expected(5, 0, 1024));
    rig.tick();
    QCOMPARE(rig.downButton(), 5);
}

void TestCdMode::randomPlaysATrackOfTheDisc()
{
    Rig rig;
    const discimage::Image disc = image("random", { { 30 }, { 30 }, { 30 } });
    rig.cd->setUp(disc.path);
    QSet<int> played;
    // Thirty draws are plenty to meet all three tracks, which the count after the loop requires.
    for (int i = 0; i < 30; ++i) {
        QTest::mouseClick(rig.random, Qt::LeftButton);
        QCOMPARE(rig.player->mode(), Mode::Playing);
        // Read before listening, so that it names the track the click chose. The 512 frames heard
        // next are less than one sector.
        const int track = cdaudio::tmsfTrack(rig.player->position());
        QVERIFY(track >= 1 && track <= 3);
        QVERIFY(heard(rig, 512) == disc.expected(track, 0, 512));
        played.insert(track);
    }
    QCOMPARE(played.size(), 3);
}

void TestCdMode::barStopGoesBackToTheTrackStartInstead()
{
    Rig rig;
    rig.cd->setUp(image("stop", { { 30 }, { 3 * kSecond } }).path);
    QTest::mouseClick(rig.button(2), Qt::LeftButton);
    // 1500 ms are 1500 * 441 / 10 = 66150 frames, half way through the 3 seconds of track 2.
    rig.play(1500);
    rig.tick();
    bool seenDefault = true;
    // Slots run in the order they were connected. This one comes after those of the CD mode and so
    // sees what they left in the flag, which is passed by reference.
    connect(rig.bar, &CdButtonBar::cdButtonClicked, this,
        [&](CdButtonBar::Button, bool& doDefault) { seenDefault = doDefault; });
    QTest::mouseClick(rig.bar->button(CdButtonBar::Button::Stop), Qt::LeftButton);
    QVERIFY(!seenDefault);
    QCOMPARE(rig.player->mode(), Mode::Stopped);
    // Back to the start of track 2, not of the disc.
    QCOMPARE(rig.player->position(), makeTmsf(2, 0, 0, 0));
    // Every other button keeps its own action.
    QTest::mouseClick(rig.bar->button(CdButtonBar::Button::Play), Qt::LeftButton);
    // The flag still held false from the Stop click, so the Play click must have delivered true.
    QVERIFY(seenDefault);
    QCOMPARE(rig.player->mode(), Mode::Playing);
}

void TestCdMode::releasingTheSliderSeeksInsideTheTrack()
{
    Rig rig;
    // Track 4 is 4 minutes of silence; half way is 240000 * 500 / 1001 = 119880 ms in.
    rig.cd->setUp(image("seek", { { 30 }, { 30 }, { 30 }, { 4 * kMinute, true, true } }).path);
    rig.player->setStartPos(4);
    QVERIFY(rig.player->play());
    // The release works with what the last poll found, so a tick has to come before it.
    rig.tick();
    rig.slider->setValue(500);
    rig.cd->positionReleased();
    QCOMPARE(rig.player->mode(), Mode::Playing);
    rig.player->setTimeFormat(cdaudio::TimeFormat::Milliseconds);
    // In milliseconds the position counts from the start of the disc, hence the subtraction.
    // 119880 ms are exactly 8991 sectors, so no rounding blurs the comparison.
    QCOMPARE(rig.player->position() - rig.player->trackPosition(4), 119880u);
    rig.player->setTimeFormat(cdaudio::TimeFormat::Tmsf);

    // From a stopped drive too.
    rig.player->stop();
    rig.tick();
    rig.slider->setValue(250);
    rig.cd->positionReleased();
    QCOMPARE(rig.player->mode(), Mode::Playing);
    // 240000 * 250 / 1001 = 59940 ms, 4495.5 sectors: 0:59 and 70 frames.
    QCOMPARE(rig.player->position(), makeTmsf(4, 0, 59, 70));

    // No valid position at the last poll: the release only ends the drag.
    Rig empty;
    auto drive = std::make_unique<discimage::FakeDrive>(std::vector<int> { 30 }, DiscState::NoDisc);
    empty.cd->setUp(std::move(drive));
    empty.tick();
    empty.slider->setValue(500);
    empty.cd->positionReleased();
    // The release neither started the drive nor threw.
    QCOMPARE(empty.player->mode(), Mode::NotReady);
}

void TestCdMode::anHourLongTrackKeepsItsProportions()
{
    Rig rig;
    rig.cd->setUp(image("hour", { { 60 * kMinute, true, true } }).path);
    // Nothing is played here: the tick shows the position of a stopped player as well.
    rig.player->setPosition(makeTmsf(1, 50, 0, 0));
    rig.tick();
    // The product is 3003000000, more than a signed 32-bit number can hold, and the quotient
    // 834.17 is cut to 834.
    QCOMPARE(rig.slider->value(), 834); // 1001 * 3000000 div 3600000, past 32 bits
    QCOMPARE(rig.positionBox->title(), QStringLiteral("Time 50:00"));
    // And the other way: 834 of 1001 of an hour is 2999400 ms, 49:59.40.
    rig.cd->positionReleased();
    // The slider still stands at the 834 from the tick. One step is about 3.6 seconds of an hour,
    // so the way back lands 0.6 seconds early. The .40 of a second is 0.4 * 75 = 30 frames.
    QCOMPARE(rig.player->position(), makeTmsf(1, 49, 59, 30));
}

void TestCdMode::moreThanFiftyTracks()
{
    Rig rig;
    rig.cd->setUp(image("sixty", std::vector<Track>(60, Track { 30 })).path);
    QTest::mouseClick(rig.button(7), Qt::LeftButton);
    rig.tick();
    // The disc has 60 tracks but there are only 50 buttons to enable.
    QCOMPARE(rig.enabledCount(), 50);
    QCOMPARE(rig.downButton(), 7);
    rig.player->setStartPos(55);
    QVERIFY(rig.player->play());
    rig.tick();
    QCOMPARE(rig.window.windowTitle(), QStringLiteral("Discora - Track 55/60"));
    QCOMPARE(rig.downButton(), 7); // no button for track 55: the last one stays down
    // A second poll in the same state must not release the button either.
    rig.tick();
    QCOMPARE(rig.downButton(), 7);
}

void TestCdMode::aDataTrackButtonPlaysTheNextAudioTrack()
{
    Rig rig;
    const discimage::Image disc = image("data", { { 30 }, { 30, false }, { 30 } });
    rig.cd->setUp(disc.path);
    rig.tick();
    // The data track counts too, so its button can be clicked.
    QCOMPARE(rig.enabledCount(), 3);
    QTest::mouseClick(rig.button(2), Qt::LeftButton);
    QVERIFY(heard(rig, 1024) == disc.expected(3, 0, 1024));
    rig.tick();
    // The display names the track that plays, not the button that was clicked.
    QCOMPARE(rig.downButton(), 3);
}

// Every read of the drive waits until the test lets go: ticks, clicks and the bar all return
// at once, and the display shows where the player was asked to be.
void TestCdMode::aReaderStuckInAReadHoldsUpNothing()
{
    Rig rig;
    auto drive
        = std::make_unique<discimage::FakeDrive>(std::vector<int> { 300, 300 }, DiscState::Ready);
    // Ownership passes to setUp below. The reference stays for controlling the drive and is usable
    // only while the rig lives.
    discimage::FakeDrive& fake = *drive;
    // Set before setUp, so that even the first read is caught.
    fake.holdReads(true);
    rig.cd->setUp(std::move(drive));
    for (int i = 0; i < 10; ++i) {
        // Alternates between tracks 1 and 2. The last round, i = 9, clicks button 2, which is why
        // the title ends at track 2 of 2.
        QTest::mouseClick(rig.button(1 + i % 2), Qt::LeftButton);
        rig.tick();
        QTest::mouseClick(rig.bar->button(CdButtonBar::Button::Pause), Qt::LeftButton);
        QTest::mouseClick(rig.bar->button(CdButtonBar::Button::Next), Qt::LeftButton);
        rig.tick();
    }
    // Waits for the read to arrive, as it comes in its own time. After thirty clicks there must be
    // one read waiting, not a queue of them.
    QTRY_COMPARE(fake.readsWaiting(), 1);
    QCOMPARE(rig.window.windowTitle(), QStringLiteral("Discora - Track 2/2"));
    QCOMPARE(rig.positionBox->title(), QStringLiteral("Time 0:00"));
    // Lets the waiting read return before the rig and its player are destroyed.
    fake.holdReads(false);
}

QTEST_MAIN(TestCdMode)
#include "tst_cdmode.moc"
