// The player as an audio-CD player, driven directly over disc images and drives the tests
// make, its output rendered by hand: what each tick tells the window, and what the track
// buttons, the Random button, the button bar and the position knob do to the disc.

#include "cdaudio/DiscImage.h"
#include "cdaudio/FakeDisc.h"
#include "playback/CdPlayback.h"
#include "playback/Player.h"
#include "support/TempDir.h"

#include <QSet>
#include <QTest>

#include <memory>
#include <utility>

using cdaudio::CdPlayer;
using cdaudio::DiscState;
using cdaudio::makeTmsf;
using cdaudio::Mode;
using cdaudio::TimeFormat;
using discimage::Track;

namespace {

constexpr int kSecond = 75; // sectors
constexpr int kMinute = 60 * kSecond;

// A player in CD mode on a Manual CD player, and what its signals told last.
struct Rig {
    Player player { { .mediaLayerOnly = true, .baseDir = {} } }; // as "/CD" makes it
    CdPlayback* cd = nullptr;
    CdPlayer* cdPlayer = nullptr;

    int trackCount = -1; // -1: not told yet
    QString windowTitle;
    QString positionTitle;
    QList<std::pair<int, int>> downs; // (track, previous) of each downTrackChanged
    QList<int> positions; // each positionChanged step

    explicit Rig(std::unique_ptr<cdaudio::Disc> disc)
    {
        auto owned = std::make_unique<CdPlayer>(CdPlayer::Output::Manual);
        cdPlayer = owned.get();
        cd = &player.enterCdMode(std::move(owned), std::move(disc));
        QObject::connect(cd, &CdPlayback::trackCountChanged, [this](int n) { trackCount = n; });
        QObject::connect(
            cd, &CdPlayback::captionChanged, [this](const QString& window, const QString& box) {
                windowTitle = window;
                positionTitle = box;
            });
        QObject::connect(cd, &CdPlayback::downTrackChanged, [this](int track, int previous) {
            downs.push_back({ track, previous });
        });
        QObject::connect(
            &player, &Player::positionChanged, [this](int step) { positions.push_back(step); });
    }
    explicit Rig(const discimage::Image& image)
        : Rig(open(image.path))
    {
    }
    static std::unique_ptr<cdaudio::Disc> open(const std::string& path)
    {
        std::string error;
        auto disc = cdaudio::openDisc(path, error);
        if (!disc)
            qFatal("cannot open %s: %s", path.c_str(), error.c_str());
        return disc;
    }

    // The window's 50 ms tick.
    void tick() { player.updatePosition(); }
    int downTrack() const { return downs.isEmpty() ? 0 : downs.last().first; }
    std::vector<float> heard(std::size_t frames) { return discimage::render(*cdPlayer, frames); }
    void play(int ms) { heard(std::size_t(ms) * 441 / 10); } // plays on for `ms` of output
    // The position in milliseconds: from the disc's start, or from `track`'s start.
    uint32_t milliseconds(int track = 0) const
    {
        cdPlayer->setTimeFormat(TimeFormat::Milliseconds);
        const uint32_t at = cdPlayer->position() - (track ? cdPlayer->trackPosition(track) : 0);
        cdPlayer->setTimeFormat(TimeFormat::Tmsf);
        return at;
    }
};

std::unique_ptr<discimage::FakeDrive> fakeDrive(std::vector<int> tracks, DiscState state)
{
    return std::make_unique<discimage::FakeDrive>(std::move(tracks), state);
}

} // namespace

class TestCdPlayback : public QObject {
    Q_OBJECT
    testsupport::TempDir m_dir { "sonavo-cdplayback" };

    discimage::Image image(const char* name, std::vector<Track> tracks)
    {
        return discimage::make(m_dir.path(), name, tracks);
    }

private slots:
    void zeroPaddedKeepsTheLastDigits_data();
    void zeroPaddedKeepsTheLastDigits();
    void enteringCdModeTellsNothingBeforeTheFirstTick();
    void aDriveThatCannotOpenLeavesThePlayerAsItWas();
    void anUnopenedPlayerIsAnError_data();
    void anUnopenedPlayerIsAnError();
    void tickFollowsTheDrive_data();
    void tickFollowsTheDrive();
    void aTrackButtonPlaysItsTrackFromTheStart();
    void aButtonBeyondTheDiscPlaysTheLastTrack();
    void randomPlaysEveryTrackOfTheDisc();
    void barButtonsActOnTheDisc_data();
    void barButtonsActOnTheDisc();
    void pauseResumesWhilePaused();
    void releasingTheKnobSeeksInsideTheTrack();
    void anHourLongTrackKeepsItsProportions();
    void moreThanFiftyTracks();
    void aDataTrackButtonPlaysTheNextAudioTrack();
    void aReaderStuckInAReadHoldsUpNothing();
};

void TestCdPlayback::zeroPaddedKeepsTheLastDigits_data()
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

void TestCdPlayback::zeroPaddedKeepsTheLastDigits()
{
    QFETCH(int, value);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(zeroPadded(value, width), text);
}

void TestCdPlayback::enteringCdModeTellsNothingBeforeTheFirstTick()
{
    Rig rig(image("three", { { 30 }, { 30 }, { 30 } }));
    QCOMPARE(rig.player.state().playMode, PlayMode::Cd);
    QCOMPARE(rig.player.cd(), rig.cd);
    QVERIFY(rig.player.positionCanChange()); // the tick runs all through CD mode
    QCOMPARE(rig.trackCount, -1);
    QVERIFY(rig.windowTitle.isEmpty() && rig.positionTitle.isEmpty());
    QVERIFY(rig.downs.isEmpty() && rig.positions.isEmpty());
    const cdaudio::CdPlace place = rig.cd->place();
    QCOMPARE(place.mode, Mode::Stopped);
    QCOMPARE(place.tmsf, makeTmsf(1, 0, 0, 0));
    QCOMPARE(rig.cdPlayer->timeFormat(), TimeFormat::Tmsf);
}

void TestCdPlayback::aDriveThatCannotOpenLeavesThePlayerAsItWas()
{
    Player player({ .mediaLayerOnly = true, .baseDir = {} });
    const std::string device = m_dir / "sr7";
    try {
        player.enterCdMode(device);
        QFAIL("no error");
    } catch (const cdaudio::CdError& e) {
        QCOMPARE(QString::fromStdString(e.what()),
            QString::fromStdString("No CD drive or disc image at " + device));
    }
    QCOMPARE(player.state().playMode, PlayMode::Wave);
    QVERIFY(!player.positionCanChange());
    // The CD playback stays, so the shutdown's stop can say that it never opened.
    QVERIFY(player.cd());
    QCOMPARE(player.cd()->place().track, 0);
    QVERIFY(!player.cd()->isPlaying());
}

void TestCdPlayback::anUnopenedPlayerIsAnError_data()
{
    QTest::addColumn<QString>("action");
    for (const char* action :
        { "Play", "Pause", "Stop", "Next", "Prev", "Eject", "track 2", "random", "stop" })
        QTest::newRow(action) << QString::fromLatin1(action);
}

void TestCdPlayback::anUnopenedPlayerIsAnError()
{
    QFETCH(QString, action);
    Player player({ .mediaLayerOnly = true, .baseDir = {} });
    QVERIFY_THROWS_EXCEPTION(std::exception, player.enterCdMode(m_dir / "sr7"));
    CdPlayback& cd = *player.cd();
    const std::pair<const char*, CdButton> buttons[] = { { "Play", CdButton::Play },
        { "Pause", CdButton::Pause }, { "Stop", CdButton::Stop }, { "Next", CdButton::Next },
        { "Prev", CdButton::Prev }, { "Eject", CdButton::Eject } };
    try {
        if (action == "track 2")
            cd.playTrack(2);
        else if (action == "random")
            cd.playRandomTrack();
        else if (action == "stop")
            cd.stop();
        for (const auto& [name, button] : buttons) {
            if (action == QLatin1String(name))
                cd.buttonClicked(button);
        }
        QFAIL("no error");
    } catch (const cdaudio::CdError& e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("No MCI device open"));
    }
}

// The three rows of the display table (a drive never reports seeking or recording here).
void TestCdPlayback::tickFollowsTheDrive_data()
{
    QTest::addColumn<int>("drive"); // -1 a 12-track image, else a DiscState of a fake drive
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("positionTitle");
    QTest::addColumn<int>("tracks");
    QTest::addColumn<int>("down");
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("no disc") << int(DiscState::NoDisc) << "Discora"
                             << "Waiting for an audio CD" << 0 << 1 << QList<int> {};
    QTest::newRow("door open") << int(DiscState::DoorOpen) << "Discora"
                               << "Waiting for an audio CD" << 0 << 1 << QList<int> {};
    // Track 3 is 4 minutes long, played from 2:05: 1001 * 125000 / 240000 = 521.
    QTest::newRow("track 3 of 12 at 2:05") << -1 << "Discora - Track 3/12"
                                           << "Time 2:05" << 12 << 3 << QList<int> { 521 };
}

void TestCdPlayback::tickFollowsTheDrive()
{
    QFETCH(int, drive);
    QFETCH(QString, caption);
    QFETCH(QString, positionTitle);
    QFETCH(int, tracks);
    QFETCH(int, down);
    QFETCH(QList<int>, steps);
    std::unique_ptr<Rig> rig;
    if (drive >= 0) {
        rig = std::make_unique<Rig>(fakeDrive({ 30 }, DiscState(drive)));
    } else {
        std::vector<Track> twelve(12, Track { 30 });
        twelve[2] = Track { 4 * kMinute, true, true };
        rig = std::make_unique<Rig>(image("twelve", twelve));
        rig->cdPlayer->setPosition(makeTmsf(3, 2, 5, 0));
        QVERIFY(rig->cdPlayer->play());
    }
    rig->tick();
    QCOMPARE(rig->windowTitle, caption);
    QCOMPARE(rig->positionTitle, positionTitle);
    QCOMPARE(rig->trackCount, tracks);
    QCOMPARE(rig->downs, (QList<std::pair<int, int>> { { down, 0 } }));
    QCOMPARE(rig->positions, steps);
    QCOMPARE(rig->cdPlayer->timeFormat(), TimeFormat::Tmsf);

    // Told again only what changed.
    rig->tick();
    QCOMPARE(rig->downs.size(), 1);
    rig->trackCount = -1;
    rig->tick();
    QCOMPARE(rig->trackCount, -1);
}

void TestCdPlayback::aTrackButtonPlaysItsTrackFromTheStart()
{
    const discimage::Image disc = image("click", { { 30 }, { 45 }, { 30 } });
    Rig rig(disc);
    rig.tick();
    rig.cd->playTrack(2);
    QVERIFY(rig.heard(2048) == disc.expected(2, 0, 2048));
    rig.tick();
    QCOMPARE(rig.windowTitle, QStringLiteral("Discora - Track 2/3"));
    QCOMPARE(rig.downTrack(), 2);
    QVERIFY(rig.cd->isPlaying());
}

// The window puts the clicked button down; the next tick puts the played track's down
// instead, each time such a button is clicked.
void TestCdPlayback::aButtonBeyondTheDiscPlaysTheLastTrack()
{
    const discimage::Image disc = image("five", std::vector<Track>(5, Track { 30 }));
    Rig rig(disc); // before the first tick every button takes clicks
    rig.cd->playTrack(7);
    QVERIFY(rig.heard(1024) == disc.expected(5, 0, 1024));
    rig.tick();
    QCOMPARE(rig.downTrack(), 5);
    rig.cd->playTrack(7);
    rig.tick();
    QCOMPARE(rig.downs.size(), 2);
    QCOMPARE(rig.downTrack(), 5);
}

void TestCdPlayback::randomPlaysEveryTrackOfTheDisc()
{
    const discimage::Image disc = image("random", { { 30 }, { 30 }, { 30 } });
    Rig rig(disc);
    QSet<int> played;
    // Three tracks all drawn within 200 draws fails about once in 10^35 runs.
    for (int draw = 0; draw < 200 && played.size() < 3; ++draw) {
        rig.cd->playRandomTrack();
        QCOMPARE(rig.cdPlayer->mode(), Mode::Playing);
        const int track = cdaudio::tmsfTrack(rig.cdPlayer->position());
        QVERIFY(track >= 1 && track <= 3);
        QVERIFY(rig.heard(512) == disc.expected(track, 0, 512));
        played.insert(track);
    }
    QCOMPARE(played.size(), 3);
}

void TestCdPlayback::barButtonsActOnTheDisc_data()
{
    QTest::addColumn<CdButton>("button");
    QTest::addColumn<Mode>("after"); // from playing track 2 of 3, 1.5 s in
    QTest::addColumn<int>("trackAfter");
    QTest::newRow("Play") << CdButton::Play << Mode::Playing << 2;
    QTest::newRow("Pause") << CdButton::Pause << Mode::Paused << 2;
    QTest::newRow("Stop") << CdButton::Stop << Mode::Stopped << 2;
    QTest::newRow("Next") << CdButton::Next << Mode::Playing << 3;
    QTest::newRow("Prev") << CdButton::Prev << Mode::Playing << 2; // past the first second
    QTest::newRow("Eject") << CdButton::Eject << Mode::Open << 0;
}

void TestCdPlayback::barButtonsActOnTheDisc()
{
    QFETCH(CdButton, button);
    QFETCH(Mode, after);
    QFETCH(int, trackAfter);
    Rig rig(image("bar", { { 150 }, { 3 * kSecond }, { 150 } }));
    rig.cd->playTrack(2);
    rig.play(1500);
    rig.tick();
    QCOMPARE(rig.cdPlayer->mode(), Mode::Playing);
    const uint32_t before = rig.milliseconds();
    rig.cd->buttonClicked(button);
    QCOMPARE(rig.cdPlayer->mode(), after);
    QCOMPARE(cdaudio::tmsfTrack(rig.cdPlayer->position()), trackAfter);
    if (button == CdButton::Stop) // back to the track's start, not where it stopped
        QCOMPARE(rig.cdPlayer->position(), makeTmsf(2, 0, 0, 0));
    if (button == CdButton::Pause)
        QCOMPARE(rig.milliseconds(), before);
    QCOMPARE(rig.cdPlayer->timeFormat(), TimeFormat::Tmsf);
}

// The bar's Pause toggles; the media controls' play and pause only go one way each.
void TestCdPlayback::pauseResumesWhilePaused()
{
    Rig rig(image("pause", { { 150 } }));
    rig.cd->buttonClicked(CdButton::Pause); // stopped: nothing to pause
    QCOMPARE(rig.cdPlayer->mode(), Mode::Stopped);
    rig.cd->buttonClicked(CdButton::Play);
    rig.cd->buttonClicked(CdButton::Pause);
    QCOMPARE(rig.cdPlayer->mode(), Mode::Paused);
    rig.cd->buttonClicked(CdButton::Pause);
    QCOMPARE(rig.cdPlayer->mode(), Mode::Playing);

    rig.cd->play(); // playing already: plays on
    QCOMPARE(rig.cdPlayer->mode(), Mode::Playing);
    rig.cd->pause();
    rig.cd->pause();
    QCOMPARE(rig.cdPlayer->mode(), Mode::Paused);
    rig.cd->play(); // resumes
    QCOMPARE(rig.cdPlayer->mode(), Mode::Playing);
    rig.cd->stop();
    rig.cd->pause(); // stopped: stays so
    QCOMPARE(rig.cdPlayer->mode(), Mode::Stopped);
    QVERIFY(!rig.cd->isPlaying());
}

void TestCdPlayback::releasingTheKnobSeeksInsideTheTrack()
{
    // Track 4 is 4 minutes of silence; half way is 240000 * 500 / 1001 = 119880 ms in.
    Rig rig(image("seek", { { 30 }, { 30 }, { 30 }, { 4 * kMinute, true, true } }));
    rig.cdPlayer->setStartPos(4);
    QVERIFY(rig.cdPlayer->play());
    rig.tick();
    rig.player.dragPosition(500);
    QVERIFY(rig.player.state().positionDragging);
    rig.positions.clear();
    rig.tick(); // while the knob is held, the tick leaves it
    QVERIFY(rig.positions.isEmpty());
    rig.player.releasePosition(500);
    QVERIFY(!rig.player.state().positionDragging);
    QCOMPARE(rig.cdPlayer->mode(), Mode::Playing);
    QCOMPARE(rig.milliseconds(4), 119880u);

    // From a stopped drive too.
    rig.player.stop();
    QCOMPARE(rig.cdPlayer->mode(), Mode::Stopped);
    rig.tick();
    rig.player.releasePosition(250);
    QCOMPARE(rig.cdPlayer->mode(), Mode::Playing);
    // 240000 * 250 / 1001 = 59940 ms, 4495.5 sectors: 0:59 and 70 frames.
    QCOMPARE(rig.cdPlayer->position(), makeTmsf(4, 0, 59, 70));

    // The door opened since the last tick: no track to seek in.
    rig.cd->buttonClicked(CdButton::Eject);
    rig.player.releasePosition(500);
    QCOMPARE(rig.cdPlayer->mode(), Mode::Open);
    QCOMPARE(rig.cdPlayer->timeFormat(), TimeFormat::Tmsf);

    // No valid position at the last tick: the release only ends the drag.
    Rig empty(fakeDrive({ 30 }, DiscState::NoDisc));
    empty.tick();
    empty.player.dragPosition(500);
    empty.player.releasePosition(500);
    QVERIFY(!empty.player.state().positionDragging);
    QCOMPARE(empty.cdPlayer->mode(), Mode::NotReady);
}

void TestCdPlayback::anHourLongTrackKeepsItsProportions()
{
    Rig rig(image("hour", { { 60 * kMinute, true, true } }));
    rig.cdPlayer->setPosition(makeTmsf(1, 50, 0, 0));
    rig.tick();
    QCOMPARE(rig.positions, QList<int> { 834 }); // 1001 * 3000000 div 3600000, past 32 bits
    QCOMPARE(rig.positionTitle, QStringLiteral("Time 50:00"));
    // And the other way: 834 of 1001 of an hour is 2999400 ms, 49:59.40.
    rig.player.releasePosition(834);
    QCOMPARE(rig.cdPlayer->position(), makeTmsf(1, 49, 59, 30));
}

// Only 50 tracks have buttons: a track past them asks for the last one down to be let up.
void TestCdPlayback::moreThanFiftyTracks()
{
    Rig rig(image("sixty", std::vector<Track>(60, Track { 30 })));
    rig.cd->playTrack(7);
    rig.tick();
    QCOMPARE(rig.trackCount, 60);
    QCOMPARE(rig.downTrack(), 7);
    rig.cdPlayer->setStartPos(55);
    QVERIFY(rig.cdPlayer->play());
    rig.tick();
    QCOMPARE(rig.windowTitle, QStringLiteral("Discora - Track 55/60"));
    QCOMPARE(rig.downs.last(), std::pair(55, 7));
    rig.tick();
    QCOMPARE(rig.downs.size(), 2);
}

void TestCdPlayback::aDataTrackButtonPlaysTheNextAudioTrack()
{
    const discimage::Image disc = image("data", { { 30 }, { 30, false }, { 30 } });
    Rig rig(disc);
    rig.tick();
    QCOMPARE(rig.trackCount, 3);
    rig.cd->playTrack(2);
    QVERIFY(rig.heard(1024) == disc.expected(3, 0, 1024));
    rig.tick();
    QCOMPARE(rig.downTrack(), 3);
}

// Every read of the drive waits until the test lets go: ticks and button actions all return
// at once, and the tick tells where the player was asked to be.
void TestCdPlayback::aReaderStuckInAReadHoldsUpNothing()
{
    auto drive = fakeDrive({ 300, 300 }, DiscState::Ready);
    discimage::FakeDrive& fake = *drive;
    fake.holdReads(true);
    Rig rig(std::move(drive));
    for (int i = 0; i < 10; ++i) {
        rig.cd->playTrack(1 + i % 2);
        rig.tick();
        rig.cd->buttonClicked(CdButton::Pause);
        rig.cd->buttonClicked(CdButton::Next);
        rig.tick();
    }
    QTRY_COMPARE(fake.readsWaiting(), 1);
    QCOMPARE(rig.windowTitle, QStringLiteral("Discora - Track 2/2"));
    QCOMPARE(rig.positionTitle, QStringLiteral("Time 0:00"));
    fake.holdReads(false);
}

QTEST_GUILESS_MAIN(TestCdPlayback)
#include "tst_cdplayback.moc"
