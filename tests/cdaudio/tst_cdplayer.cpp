// The CD player over disc images the tests make, with the engine rendered by hand.

#include "DiscImage.h"
#include "FakeDisc.h"
#include "support/Signal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace cdaudio;
using namespace discimage;

namespace {

// Track lengths in these tests are counted in sectors, so { 2 * kSecond } makes a track of 150
// sectors, and one sector lasts 1000 / 75 = 13.33 ms.
constexpr int kSecond = 75; // sectors

// The first frame of `out` that is not silent, or npos.
std::size_t firstSound(const std::vector<float>& out)
{
    // The samples are interleaved stereo, so halving the index turns a sample into its frame: the
    // first non-zero value at index 5 is the right channel of frame 2. A sound in either channel
    // counts.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] != 0.0f)
            return i / 2;
    }
    return std::string::npos;
}

// Waits until `done` holds, for a state the reader publishes.
bool eventually(const std::function<bool()>& done)
{
    // The steady clock keeps the limit at ten seconds even if the system time is changed. The
    // state is tested again after every sleep and before the deadline, so a change that arrives
    // during the last sleep still counts as success.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class CdPlayerTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the player goes before the folder object its
    // images belong to. Keep this declaration above the player's.
    testsupport::TempDir dir { "sonavo-cd" };
    CdPlayer player { CdPlayer::Output::Manual };

    // Three tracks of 0.4, 0.6 and 0.8 s.
    Image threeTracks(Form form = Form::Cue)
    {
        // On the disc these tracks start at sectors 0, 30 and 75, which is 0, 400 and 1000 ms, and
        // the disc ends at sector 135. The expected values in the tests below follow from these
        // numbers.
        return make(dir.path(), "three", { { 30 }, { 45 }, { 60 } }, form);
    }
};

constexpr Form kEveryForm[] = { Form::Cue, Form::Toc, Form::TocWav, Form::Nero };

TEST_F(CdPlayerTest, ReadsTheTableOfContentsOfEveryImageForm)
{
    for (Form form : kEveryForm) {
        SCOPED_TRACE(nameOf(form));
        const Image image = threeTracks(form);
        // One player opens every form in turn, so each open must set the state anew: stopped, in
        // TMSF format and at the start of track 1.
        player.open(image.path);
        EXPECT_EQ(player.mode(), Mode::Stopped);
        EXPECT_EQ(player.timeFormat(), TimeFormat::Tmsf);
        EXPECT_EQ(player.tracks(), 3);
        EXPECT_EQ(player.position(), makeTmsf(1, 0, 0, 0));
        EXPECT_EQ(player.trackPosition(2), makeTmsf(2, 0, 0, 0));
        // A length packs minutes in the lowest byte, seconds in the next and frames from bit 16
        // up. The shift binds tighter than the or, so the value is 45 * 65536.
        EXPECT_EQ(player.trackLength(2), 0u | 45u << 16); // 0 min 0 s 45 frames
        // A track number past the last one gives a length of zero, not an exception.
        EXPECT_EQ(player.trackLength(4), 0u);
        player.setTimeFormat(TimeFormat::Milliseconds);
        EXPECT_EQ(player.trackPosition(1), 0u);
        EXPECT_EQ(player.trackPosition(3), 1000u); // 75 sectors in
        // 60 sectors * 1000 / 75 = 800 ms.
        EXPECT_EQ(player.trackLength(3), 800u);
        player.close();
    }
}

// Track k sounds from its first sample, in the image's own byte order.
TEST_F(CdPlayerTest, PlaysTheTrackAskedForFromItsStart)
{
    for (Form form : kEveryForm) {
        const Image image = threeTracks(form);
        player.open(image.path);
        // Nothing stops the player between tracks, so the second and third plays arrive while the
        // track before is still sounding. The 4096 frames rendered are fewer than the shortest
        // track holds, so each play cuts its predecessor short, and the order 2, 1, 3 needs jumps
        // both backwards and forwards.
        for (int k : { 2, 1, 3 }) {
            SCOPED_TRACE(nameOf(form) + std::string(", track ") + std::to_string(k));
            player.setStartPos(makeTmsf(k, 0, 0, 0));
            ASSERT_TRUE(player.play());
            EXPECT_EQ(player.mode(), Mode::Playing);
            const std::vector<float> out = render(player, 4096);
            EXPECT_EQ(firstSound(out), 1u); // sample 0 of every tone is 0
            EXPECT_TRUE(sameFrames(out, 0, image.expected(k, 0, 4096)));
        }
        player.close();
    }
}

TEST_F(CdPlayerTest, PlayRunsToTheEndOfTheDiscAndStopsThere)
{
    const Image image = threeTracks();
    player.open(image.path);
    player.setStartPos(makeTmsf(2, 0, 0, 0));
    ASSERT_TRUE(player.play());
    // With 588 frames to a sector, 105 sectors are 61740 frames. The 2048 rendered beyond them
    // must be silent and carry the player over the end of the disc, where it changes to Stopped by
    // itself.
    const std::size_t left = std::size_t(45 + 60) * kFrames;
    const std::vector<float> out = render(player, left + 2048);
    EXPECT_TRUE(sameFrames(out, 0, image.expected(2, 0, 45 * kFrames)));
    EXPECT_TRUE(sameFrames(out, 45 * kFrames, image.expected(3, 0, 60 * kFrames)));
    EXPECT_TRUE(std::all_of(
        out.begin() + std::ptrdiff_t(2 * left), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(player.mode(), Mode::Stopped);
    // At the end the position is one past the last sector: track 3 has sectors 0 to 59, and the
    // player reports 60 in that track and not a fourth track.
    EXPECT_EQ(player.position(), makeTmsf(3, 0, 0, 60));
    EXPECT_EQ(player.underruns(), 0u);

    // At the end, a play starts from the disc's start.
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(sameFrames(render(player, 1024), 0, image.expected(1, 0, 1024)));
}

TEST_F(CdPlayerTest, StopPauseAndPositionKeepTheirPlace)
{
    const Image image = threeTracks();
    player.open(image.path);
    // In TMSF the track sits in the lowest byte, so a bare 2 is the same place as makeTmsf(2, 0,
    // 0, 0).
    player.setStartPos(2);
    ASSERT_TRUE(player.play());
    render(player, 10 * kFrames);
    player.stop();
    EXPECT_EQ(player.mode(), Mode::Stopped);
    EXPECT_EQ(player.position(), makeTmsf(2, 0, 0, 10));
    // Rendering while stopped gives silence and uses up nothing of the track. The next play
    // depends on this, as it must go on at exactly ten sectors.
    EXPECT_EQ(firstSound(render(player, 2048)), std::string::npos);

    // Play with no start position goes on where it stopped, sample for sample.
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(sameFrames(render(player, 1024), 0, image.expected(2, 10 * kFrames, 1024)));

    player.pause();
    EXPECT_EQ(player.mode(), Mode::Paused);
    const uint32_t at = player.position();
    // 2048 frames are more than three sectors, so a position that still moved while paused would
    // show in the comparison.
    render(player, 2048);
    EXPECT_EQ(player.position(), at);
    player.resume();
    EXPECT_EQ(player.mode(), Mode::Playing);
    EXPECT_TRUE(sameFrames(render(player, 512), 0, image.expected(2, 10 * kFrames + 1024, 512)));

    // Writing the position seeks there and stands still; the next play starts there.
    player.setPosition(makeTmsf(3, 0, 0, 20));
    EXPECT_EQ(player.mode(), Mode::Stopped);
    EXPECT_EQ(player.position(), makeTmsf(3, 0, 0, 20));
    // 1024 frames are more than one sector, enough to reveal a position that creeps on after the
    // seek.
    render(player, 1024);
    EXPECT_EQ(player.position(), makeTmsf(3, 0, 0, 20));
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(sameFrames(render(player, 512), 0, image.expected(3, 20 * kFrames, 512)));

    // A start position counts for one play only.
    player.setStartPos(1);
    // The start position is given while the player is still sounding and must outlive this stop.
    // The first play then uses it up, so the second goes on at frame 512 of track 1 and does not
    // return to its start.
    player.stop();
    ASSERT_TRUE(player.play());
    render(player, 512);
    player.stop();
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(sameFrames(render(player, 512), 0, image.expected(1, 512, 512)));
}

// A seek while the ring is full of the old place leaves the reader room for one sector of the
// new place until the engine drops the old ones: the new place starts a period later rather
// than break off after that sector.
TEST_F(CdPlayerTest, ASeekIntoAFullRingStartsWithoutABreak)
{
    const Image image = make(dir.path(), "full", { { 6 * kSecond } });
    player.open(image.path);
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(waitReadAhead(player));
    std::vector<float> sector(2 * kFrames);
    // Only one sector is taken out of the full ring, so the reader gets room for just one sector
    // of the new place when the seek below arrives.
    audio::Engine::instance().render(sector, 44100);
    player.setStartPos(makeTmsf(1, 0, 4, 0));
    ASSERT_TRUE(player.play());
    // Four periods of 768 are 3072 frames, a little over five sectors, so a break after the first
    // new sector falls inside the compared stretch. Comparing the whole vectors makes a single
    // missing or silent frame fail.
    EXPECT_EQ(render(player, 4 * 768, 44100, 768), image.expected(1, 4 * 44100, 4 * 768));
    EXPECT_EQ(player.underruns(), 0u);
}

// While the ring is read ahead, a Play changes nothing (the ring and the place stay) and a
// Next or a seek sounds its new place from the engine's very next period, with no silent one.
TEST_F(CdPlayerTest, ChangesWhilePlayingLeaveNoSilentPeriod)
{
    const Image image = make(dir.path(), "long", { { 6 * kSecond }, { kSecond } });
    player.open(image.path);
    constexpr std::size_t kPeriod = 768;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<float> heard; // the period after the change
    };
    // The first case expects frames 768 to 1535 of track 1, the direct continuation of the period
    // already heard. The other two expect the first period of their new place.
    const Case cases[] = {
        { "play while playing", [this] { ASSERT_TRUE(player.play()); },
            image.expected(1, kPeriod, kPeriod) },
        { "next", [this] { player.next(); }, image.expected(2, 0, kPeriod) },
        { "seek",
            [this] {
                // A fatal assertion leaves only the lambda it stands in. If this play fails, the
                // loop body below still goes on to its own checks.
                player.setStartPos(makeTmsf(1, 0, 4, 0));
                ASSERT_TRUE(player.play());
            },
            image.expected(1, 4 * 44100, kPeriod) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing the position also stops the player, so each case begins from the same place
        // whatever the case before it did.
        player.setPosition(makeTmsf(1, 0, 0, 0));
        ASSERT_TRUE(player.play());
        ASSERT_TRUE(waitReadAhead(player));
        std::vector<float> period(2 * kPeriod);
        // The engine is called directly to take exactly one period, which leaves the player at
        // frame 768 before the change is made.
        audio::Engine::instance().render(period, 44100);
        ASSERT_EQ(period, image.expected(1, 0, kPeriod));
        // Both values are taken before the change. The reader runs on meanwhile and may refill
        // what the period used, so the later count may be higher but not lower.
        const int buffered = player.bufferedSectors();
        const uint32_t position = player.position();
        c.change();
        if (std::string(c.what) == "play while playing") {
            // Nothing dropped (the reader may only top the ring up) and nothing moved.
            EXPECT_GE(player.bufferedSectors(), buffered);
            EXPECT_EQ(player.position(), position);
        }
        // The wait gives the reader time to fetch the new place. The very next period must then
        // hold its first frames, with no silent period while old sectors are dropped.
        ASSERT_TRUE(waitReadAhead(player));
        audio::Engine::instance().render(period, 44100);
        EXPECT_EQ(period, c.heard);
        EXPECT_EQ(player.mode(), Mode::Playing);
        player.stop();
    }
    EXPECT_EQ(player.underruns(), 0u);
}

TEST_F(CdPlayerTest, NextAndPreviousFollowTheFirstSecondRule)
{
    // Tracks of 2, 3 and 2 seconds, so "within the first second" has room on both sides.
    const Image image
        = make(dir.path(), "steps", { { 2 * kSecond }, { 3 * kSecond }, { 2 * kSecond } });
    player.open(image.path);
    struct Case {
        const char* what;
        uint32_t from; // TMSF
        bool previous;
        int track; // where it lands, at 0:00
    };
    // The limit is one second, or 75 sectors, into the track. Frame 74 of second 0 is the last
    // sector before it and leads to the track before, while 0:01:05 is sector 80 and leads back to
    // the start of track 2.
    const Case cases[] = {
        { "next from track 1", makeTmsf(1, 0, 1, 10), false, 2 },
        { "next on the last track stays", makeTmsf(3, 0, 1, 0), false, 3 },
        { "previous late in a track: its start", makeTmsf(2, 0, 1, 5), true, 2 },
        { "previous within the first second: the track before", makeTmsf(2, 0, 0, 74), true, 1 },
        { "previous within the first second of track 1 stays", makeTmsf(1, 0, 0, 10), true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each step is tried stopped and playing. It must land on the same place both times and
        // leave the mode as it was. Nothing is rendered between the play and the step, so the
        // player still stands at the case's starting place.
        for (bool playing : { false, true }) {
            player.setPosition(c.from);
            if (playing) {
                ASSERT_TRUE(player.play());
            }
            c.previous ? player.previous() : player.next();
            EXPECT_EQ(player.position(), makeTmsf(c.track, 0, 0, 0));
            EXPECT_EQ(player.mode(), playing ? Mode::Playing : Mode::Stopped);
            if (playing) {
                EXPECT_TRUE(sameFrames(render(player, 1024), 0, image.expected(c.track, 0, 1024)));
            }
            player.stop();
        }
    }
}

TEST_F(CdPlayerTest, DataTracksAreNeverPlayed)
{
    for (Form form : { Form::Toc, Form::Nero }) {
        SCOPED_TRACE(nameOf(form));
        const Image image = make(dir.path(), "mixed", { { 30 }, { 30, false }, { 30 } }, form);
        player.open(image.path);
        ASSERT_TRUE(player.play());
        const std::vector<float> out = render(player, 60 * kFrames + 1024);
        // The data track takes up no playing time: track 3 sounds straight after the 30 sectors of
        // track 1, at frame 30 * 588 = 17640, and not 30 sectors later.
        EXPECT_TRUE(sameFrames(out, 30 * kFrames, image.expected(3, 0, 30 * kFrames)));
        player.close();
    }
    const Image image = make(dir.path(), "mixed", { { 30 }, { 30, false }, { 30 } });
    player.open(image.path);
    EXPECT_EQ(player.tracks(), 3);
    ASSERT_TRUE(player.play());
    // The disc has 90 sectors but only 60 of sound. The 1024 frames beyond them bring the player
    // to the end of the disc, so the mode below is Stopped.
    const std::vector<float> out = render(player, 60 * kFrames + 1024);
    EXPECT_TRUE(sameFrames(out, 0, image.expected(1, 0, 30 * kFrames)));
    EXPECT_TRUE(sameFrames(out, 30 * kFrames, image.expected(3, 0, 30 * kFrames)));
    EXPECT_EQ(player.mode(), Mode::Stopped);

    player.setStartPos(2); // the data track: play goes on with the next audio track
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(sameFrames(render(player, 1024), 0, image.expected(3, 0, 1024)));
    // The position names the track that really sounds, not the data track that was asked for.
    EXPECT_EQ(tmsfTrack(player.position()), 3);
    player.close();

    const Image enhanced = make(dir.path(), "enhanced", { { 30 }, { 30, false } });
    player.open(enhanced.path);
    player.setStartPos(2);
    EXPECT_FALSE(player.play()); // only data after it
    EXPECT_EQ(player.mode(), Mode::Stopped);
    player.setStartPos(1);
    ASSERT_TRUE(player.play());
    render(player, 30 * kFrames + 1024);
    EXPECT_EQ(player.mode(), Mode::Stopped); // the disc's audio ends before its data track
}

TEST_F(CdPlayerTest, StartPositionsThatNameNoPlaceDoNotPlay)
{
    const Image image = threeTracks();
    player.open(image.path);
    // The disc has tracks 1 to 3, so 0 and 4 lie just outside on either side. Setting such a start
    // raises no error; the play that would use it returns false and leaves the player stopped.
    for (uint32_t start : { 0u, 4u, makeTmsf(9, 0, 0, 0) }) {
        player.setStartPos(start);
        EXPECT_FALSE(player.play()) << start;
        EXPECT_EQ(player.mode(), Mode::Stopped);
    }
    player.setPosition(makeTmsf(7, 0, 0, 0)); // ignored
    // This also shows that none of the refused plays above moved the player from the start of the
    // disc.
    EXPECT_EQ(player.position(), makeTmsf(1, 0, 0, 0));
}

TEST_F(CdPlayerTest, ManyTracksAndAnHourLongTrack)
{
    // 60 tracks of two sectors each. Track 55 is far into the table, and its play crosses a track
    // boundary after every second sector.
    std::vector<Track> many(60, Track { 2 });
    player.open(make(dir.path(), "many", many).path);
    EXPECT_EQ(player.tracks(), 60);
    player.setStartPos(55);
    ASSERT_TRUE(player.play());
    EXPECT_EQ(tmsfTrack(player.position()), 55);
    player.close();

    // 60 minutes of silence (a hole in the file) then a short tone.
    const Image hour = make(dir.path(), "hour", { { 60 * 60 * kSecond, true, true }, { 30 } });
    player.open(hour.path);
    player.setTimeFormat(TimeFormat::Milliseconds);
    // The track has 60 * 60 * 75 = 270000 sectors, and 270000 * 1000 / 75 = 3600000 ms. Counted in
    // frames it is 158760000 long, so multiplying that by 1000 would no longer fit in 32 bits.
    EXPECT_EQ(player.trackLength(1), 3600000u);
    EXPECT_EQ(player.trackPosition(2), 3600000u);
    // The value is read in the time format now set, so it means milliseconds here: 3000000 ms is
    // sector 225000, which the TMSF reading below gives as 50 minutes.
    player.setPosition(3000000); // 50 minutes in
    EXPECT_EQ(player.position(), 3000000u);
    player.setTimeFormat(TimeFormat::Tmsf);
    EXPECT_EQ(player.position(), makeTmsf(1, 50, 0, 0));
    // Minutes are not carried into hours; the lowest byte simply holds 60.
    EXPECT_EQ(player.trackLength(1), 60u); // 60 min 0 s 0 frames
    // This is the last sector of the silent track, so the output holds one sector of silence and
    // the tone of track 2 begins at frame kFrames.
    player.setPosition(makeTmsf(1, 59, 59, 74));
    ASSERT_TRUE(player.play());
    const std::vector<float> out = render(player, kFrames + 1024);
    EXPECT_TRUE(sameFrames(out, kFrames, hour.expected(2, 0, 1024)));
}

// One read gives the same place in either time format, and nothing but the mode without a disc.
TEST_F(CdPlayerTest, PlaceSaysWhereThePlayerStands)
{
    const Image image = threeTracks(); // tracks at 0, 400 and 1000 ms
    player.open(image.path);
    struct Case {
        const char* what;
        uint32_t at; // TMSF
        CdPlace want;
    };
    // Milliseconds are rounded down. The last sector is number 59 in its track and 134 on the
    // disc: 59 * 1000 / 75 = 786.67 gives 786, and 134 * 1000 / 75 = 1786.67 gives 1786.
    const Case cases[] = {
        { "the disc's start", makeTmsf(1, 0, 0, 0), { Mode::Stopped, 1, 3, 0, 400, 0, 0 } },
        { "inside track 2", makeTmsf(2, 0, 0, 30), { Mode::Stopped, 2, 3, 400, 600, 400, 800 } },
        { "the last sector", makeTmsf(3, 0, 0, 59), { Mode::Stopped, 3, 3, 1000, 800, 786, 1786 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (TimeFormat format : { TimeFormat::Tmsf, TimeFormat::Milliseconds }) {
            // The case's place is in TMSF, so that format must be set before the position is
            // written. Only then is the format under test chosen, and place() must give the same
            // milliseconds under both.
            player.setTimeFormat(TimeFormat::Tmsf);
            player.setPosition(c.at);
            player.setTimeFormat(format);
            const CdPlace p = player.place();
            EXPECT_EQ(p.mode, c.want.mode);
            EXPECT_EQ(p.track, c.want.track);
            EXPECT_EQ(p.tracks, c.want.tracks);
            EXPECT_EQ(p.trackStartMs, c.want.trackStartMs);
            EXPECT_EQ(p.trackLengthMs, c.want.trackLengthMs);
            EXPECT_EQ(p.positionInTrackMs, c.want.positionInTrackMs);
            EXPECT_EQ(p.positionOnDiscMs, c.want.positionOnDiscMs);
            EXPECT_EQ(player.timeFormat(), format);
        }
    }

    // While playing it follows the engine.
    player.setTimeFormat(TimeFormat::Tmsf);
    player.setStartPos(makeTmsf(2, 0, 0, 0));
    ASSERT_TRUE(player.play());
    // 15 sectors are 200 ms, which gives 200 in the track and, with its start at 400 ms, 600 on
    // the disc.
    render(player, 15 * kFrames);
    CdPlace p = player.place();
    EXPECT_EQ(p.mode, Mode::Playing);
    EXPECT_EQ(p.track, 2);
    EXPECT_EQ(p.positionInTrackMs, 200);
    EXPECT_EQ(p.positionOnDiscMs, 600);

    player.eject();
    p = player.place();
    EXPECT_EQ(p.mode, Mode::Open);
    EXPECT_EQ(p.track, 0);
    EXPECT_EQ(p.tracks, 0);
    EXPECT_EQ(p.trackStartMs, 0);
    EXPECT_EQ(p.trackLengthMs, 0);
    EXPECT_EQ(p.positionInTrackMs, 0);
    EXPECT_EQ(p.positionOnDiscMs, 0);
}

TEST_F(CdPlayerTest, EjectOnAnImageOnlyOpensTheDoor)
{
    const Image image = threeTracks();
    player.open(image.path);
    ASSERT_TRUE(player.play());
    player.eject();
    EXPECT_EQ(player.mode(), Mode::Open);
    EXPECT_EQ(player.tracks(), 0);
    EXPECT_EQ(player.position(), 0u);
    // With the door open a play is refused by its return value. The exception is kept for a player
    // on which nothing was opened.
    EXPECT_FALSE(player.play());
    EXPECT_EQ(firstSound(render(player, 1024)), std::string::npos);
    // The image comes back without a new open, but the place is lost: the player stands at the
    // start of the disc, stopped, although it was playing when the door opened.
    player.eject(); // closes it again
    EXPECT_EQ(player.mode(), Mode::Stopped);
    EXPECT_EQ(player.tracks(), 3);
    EXPECT_EQ(player.position(), makeTmsf(1, 0, 0, 0));
}

TEST_F(CdPlayerTest, EveryMemberOfAnUnopenedPlayerSaysSo)
{
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        { "mode", [&] { (void)player.mode(); } },
        { "tracks", [&] { (void)player.tracks(); } },
        { "position", [&] { (void)player.position(); } },
        { "place", [&] { (void)player.place(); } },
        { "setPosition", [&] { player.setPosition(1); } },
        { "trackPosition", [&] { (void)player.trackPosition(1); } },
        { "trackLength", [&] { (void)player.trackLength(1); } },
        { "timeFormat", [&] { (void)player.timeFormat(); } },
        { "setTimeFormat", [&] { player.setTimeFormat(TimeFormat::Tmsf); } },
        { "setStartPos", [&] { player.setStartPos(1); } },
        { "play", [&] { player.play(); } },
        { "stop", [&] { player.stop(); } },
        { "pause", [&] { player.pause(); } },
        { "resume", [&] { player.resume(); } },
        { "next", [&] { player.next(); } },
        { "previous", [&] { player.previous(); } },
        { "eject", [&] { player.eject(); } },
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            // This failure is not fatal, so the loop goes on and one run names every member that
            // does not throw.
            ADD_FAILURE() << name << " did not throw";
        } catch (const CdError& e) {
            EXPECT_STREQ(e.what(), "No MCI device open") << name;
        }
    }
}

TEST_F(CdPlayerTest, OpenFailuresSayWhatIsWrong)
{
    make(dir.path(), "nobin", { { 30 } });
    ::unlink((dir / "nobin.bin").c_str());
    std::ofstream(dir / "garbage.cue") << "this is no cue sheet\n";
    // The sound file exists beside the broken sheet, so the refusal must come from the sheet's
    // contents. Its message therefore carries no note about a missing file, unlike that of
    // nobin.cue.
    std::ofstream(dir / "garbage.bin") << "x";
    std::ofstream(dir / "notes.txt") << "hello\n";
    struct Case {
        std::string device;
        std::string message;
    };
    // The division binds before the plus, so each path is joined first and then added to the text.
    // The paths ending in .cue fail as disc images, and the others are reported as neither drive
    // nor image.
    const Case cases[] = {
        { dir / "missing.cue", "Cannot read the disc image " + dir / "missing.cue" },
        { dir / "nobin.cue",
            "Cannot read the disc image " + dir / "nobin.cue" + ": " + dir / "nobin.bin"
                + " is missing" },
        { dir / "garbage.cue", "Cannot read the disc image " + dir / "garbage.cue" },
        { dir / "notes.txt", "No CD drive or disc image at " + dir / "notes.txt" },
        { dir / "sr9", "No CD drive or disc image at " + dir / "sr9" },
        { "/dev/null", "No CD drive or disc image at /dev/null" }, // a device, but no drive
    };
    for (const Case& c : cases) {
        try {
            player.open(c.device);
            ADD_FAILURE() << c.device << " opened";
        } catch (const CdError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // A failed open leaves the player closed, and the same player goes on to the next case.
        EXPECT_FALSE(player.isOpen());
    }
}

TEST_F(CdPlayerTest, NoDefaultDriveIsAnOpenFailure)
{
    std::string error;
    // The outcome depends on the hardware, so the test is skipped where a drive is found.
    // Otherwise the call has filled in the reason that is checked next.
    if (openDisc("", error))
        GTEST_SKIP() << "this machine has a CD drive";
    EXPECT_EQ(error, "No CD drive found");
    EXPECT_THROW(player.open(""), CdError);
}

TEST_F(CdPlayerTest, ADriveWithoutADiscSeesOneLater)
{
    auto drive = std::make_unique<FakeDrive>(std::vector<int> { 30, 30 }, DiscState::NoDisc);
    // The reference is taken before the pointer is moved into the player. The move changes the
    // owner and not the object's address, so the test can go on steering the drive while the
    // player holds it.
    FakeDrive& fake = *drive;
    player.open(std::move(drive));
    EXPECT_EQ(player.mode(), Mode::NotReady);
    EXPECT_EQ(player.tracks(), 0);
    EXPECT_EQ(player.position(), 0u);
    EXPECT_FALSE(player.play());

    fake.setState(DiscState::DoorOpen);
    // A change in the drive reaches the player through its reader, some time later, so the mode is
    // polled. Once it reads Stopped, the tracks are there without another wait.
    EXPECT_TRUE(eventually([&] { return player.mode() == Mode::Open; }));
    fake.setState(DiscState::Ready);
    EXPECT_TRUE(eventually([&] { return player.mode() == Mode::Stopped; }));
    EXPECT_EQ(player.tracks(), 2);
    player.setStartPos(2);
    ASSERT_TRUE(player.play());
    // No image file is involved here; an empty Image serves only to work out the tone that track 2
    // of the fake disc carries.
    EXPECT_TRUE(sameFrames(render(player, 1024), 0, discimage::Image {}.expected(2, 0, 1024)));

    // Eject goes to the drive; the door shows open at once.
    player.eject();
    // The mode is checked without waiting, while the drive's own count of ejects is polled,
    // because the request reaches the drive later than the call returns.
    EXPECT_EQ(player.mode(), Mode::Open);
    EXPECT_EQ(player.tracks(), 0);
    EXPECT_TRUE(eventually([&] { return fake.ejects() == 1; }));
    player.eject(); // closes the tray, and the disc is read again
    EXPECT_TRUE(eventually([&] { return player.mode() == Mode::Stopped; }));
    EXPECT_EQ(player.tracks(), 2);
}

// The reader stuck in a read holds up neither the UI's calls nor the engine: it plays silence
// and counts the periods it found nothing once the sound had started.
TEST_F(CdPlayerTest, AStalledReadStallsNothingElse)
{
    auto drive = std::make_unique<FakeDrive>(std::vector<int> { 300, 300 }, DiscState::Ready);
    FakeDrive& fake = *drive;
    player.open(std::move(drive));
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(waitReadAhead(player));
    fake.holdReads(true);
    // The reads are held before the sectors are counted, so the count tells how much sound is left
    // to play.
    const std::size_t buffered = std::size_t(player.bufferedSectors()) * kFrames;
    std::vector<float> out(2 * 512);
    std::size_t sounding = 0;
    // The division rounds up, as a last period that is only partly filled still sounds. Five
    // sectors, for example, are 2940 frames, and (2940 + 511) / 512 gives 6 periods.
    const std::size_t periods = (buffered + 511) / 512;
    for (std::size_t i = 0; i < periods + 10; ++i) {
        audio::Engine::instance().render(out, 44100);
        sounding += firstSound(out) != std::string::npos;
    }
    EXPECT_EQ(sounding, periods);
    // Ten periods are rendered after the sound has run out, and the count may fall one short of
    // them.
    EXPECT_GE(player.underruns(), 9u);
    EXPECT_EQ(player.mode(), Mode::Playing);

    // New requests while the reader is stuck: every call returns, the engine stays silent.
    ASSERT_TRUE(eventually([&] { return fake.readsWaiting() == 1; }));
    int track = 2;
    for (int i = 0; i < 20; ++i) {
        player.setStartPos(makeTmsf(track, 0, 0, 0));
        ASSERT_TRUE(player.play());
        audio::Engine::instance().render(out, 44100);
        EXPECT_EQ(firstSound(out), std::string::npos);
        EXPECT_EQ(player.mode(), Mode::Playing);
        // The position follows the request at once, although the held reader has fetched nothing
        // from the new place and the engine plays silence.
        EXPECT_EQ(player.position(), makeTmsf(track, 0, 0, 0));
        player.pause();
        player.resume();
        // This swaps tracks 2 and 1, so every round asks for a place other than the one before.
        track = 3 - track;
    }
    player.setPosition(makeTmsf(2, 0, 2, 0));
    player.next();
    player.previous();
    EXPECT_EQ(player.tracks(), 2);

    // Once reads go on, the output must start with track 1. Nothing from the many requests made
    // during the hold may be heard first.
    fake.holdReads(false);
    player.setStartPos(1);
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(sameFrames(render(player, 1024), 0, discimage::Image {}.expected(1, 0, 1024)));
}

// At another device rate the tone keeps its pitch and level, and the position its pace.
TEST_F(CdPlayerTest, ResamplesToOtherDeviceRates)
{
    for (int rate : { 48000, 22050 }) {
        SCOPED_TRACE(rate);
        CdPlayer atRate(CdPlayer::Output::Manual, rate);
        const Image image = make(dir.path(), "long", { { 3 * kSecond } });
        atRate.open(image.path);
        ASSERT_TRUE(atRate.play());
        // As many frames as the rate has in a second are rendered, so exactly one second of the
        // three-second track is played at either rate.
        const std::vector<float> out = render(atRate, std::size_t(rate), rate);
        // Track 1's tone over the last 0.9 s, its right channel the left inverted.
        const std::size_t from = std::size_t(rate) / 10, to = std::size_t(rate);
        // The first tenth of a second is left out of the measurements. At 48000 Hz they cover
        // frames 4800 to 47999.
        for (std::size_t i = from; i < to; ++i)
            EXPECT_FLOAT_EQ(out[2 * i], -out[2 * i + 1]);
        const std::vector<float> left = testsupport::channel(out, 0, from, to);
        EXPECT_NEAR(testsupport::frequencyOf(left, rate), toneHz(1), 2.0);
        // The tone's peak is 12000 of 32768, or 0.366, and a sine's effective level is its peak
        // divided by the square root of two, here 0.259.
        EXPECT_NEAR(testsupport::rms(left), 12000.0 / 32768.0 / std::sqrt(2.0), 0.01);
        atRate.setTimeFormat(TimeFormat::Milliseconds);
        // The allowance of 15 ms is slightly more than one sector of 13.33 ms, so the position may
        // be off by a sector after one second but not by two.
        EXPECT_NEAR(double(atRate.position()), 1000.0, 15.0);
        EXPECT_EQ(atRate.underruns(), 0u);
    }
}

} // namespace
