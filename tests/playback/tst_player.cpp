// The player's WAV side with no window: what a sequence of commands leaves in its state and
// tells through its signals, what the engine then plays, the position knob's arithmetic and
// the failed loads.
#include "PlayerRig.h"
#include "support/Signal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <thread>

// The tables name only what they check.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace testsupport;

namespace {

const Bytes kSong22 = pcmFile(2, 22050, 16, sine16(2205, 2, 22050, 441));
const Bytes kSong44 = pcmFile(2, 44100, 16, sine16(44100, 2, 44100, 441));
// 25000 frames of 16-bit stereo: 100000 bytes, a length of 100000 >> 8 = 390 in knob units.
const Bytes kLong = pcmFile(2, 44100, 16, sine16(25000, 2, 44100, 441));

const std::map<std::string, Bytes>& someFiles()
{
    static const std::map<std::string, Bytes> files {
        { "a22.wav", kSong22 },
        { "b44.wav", kSong44 },
        { "long.wav", kLong },
        { "adpcm.wav", riff({ fmtChunk(2, 1, 22050, 4), chunk("data", Bytes(500, 0x55)) }) },
        { "pcm24.wav", riff({ fmtChunk(1, 2, 48000, 24), chunk("data", Bytes(600, 0x55)) }) },
        // Rates outside what the rate control reaches.
        { "odd50.wav", pcmFile(1, 50, 16, sine16(200, 1, 50, 1)) },
        { "odd192k.wav", pcmFile(1, 192000, 16, sine16(200, 1, 192000, 1)) },
        { "tune.mid", Bytes(40, 0) },
    };
    return files;
}

// One command of a sequence.
struct Step {
    std::string what;
    std::function<void(PlayerRig&)> run;
};

Step play(const std::string& name)
{
    return { "play " + name, [name](PlayerRig& r) { r.play(name); } };
}
Step command(const std::string& what, std::function<void(Player&)> c)
{
    return { what, [c](PlayerRig& r) { r.act(c); } };
}
Step stop()
{
    return command("stop", [](Player& p) { p.stop(); });
}
Step loop(bool on)
{
    return command("loop", [on](Player& p) { p.setLooping(on); });
}
Step volume(int mb)
{
    return command("volume", [mb](Player& p) { p.setVolume(mb); });
}
Step pan(int v)
{
    return command("pan", [v](Player& p) { p.setPan(v); });
}
Step rate(int hz)
{
    return command("rate", [hz](Player& p) { p.setRate(hz); });
}
Step defaults()
{
    return command("defaults", [](Player& p) { p.resetVolumeAndRate(); });
}
Step drag(int step)
{
    return command("drag", [step](Player& p) { p.dragPosition(step); });
}
Step release(int step)
{
    return command("release", [step](Player& p) { p.releasePosition(step); });
}
Step noSelection()
{
    return command("no selection", [](Player& p) { p.playEntry(-1, nullptr); });
}
Step fillerRow()
{
    return command("filler row", [](Player& p) { p.playEntry(7, nullptr); });
}
Step removeFile(const std::string& name)
{
    return { "remove " + name, [name](PlayerRig& r) { std::filesystem::remove(r.folder / name); } };
}
Step render(int frames)
{
    return { "render", [frames](PlayerRig&) { PlayerRig::render(frames); } };
}

// What the state holds after the sequence; only what is set is checked.
struct Expect {
    std::optional<bool> playing;
    std::optional<bool> sounding; // the engine mixes something now
    std::optional<PlayMode> playMode;
    std::optional<int32_t> rateHz;
    std::optional<std::string> rateCaption;
    std::optional<bool> atDefaults;
    std::optional<int32_t> volume;
    std::optional<int32_t> pan;
    std::optional<bool> looping;
    std::optional<bool> loaded;
    std::optional<std::string> loadedRowOf; // the file whose row is loaded; "" for none
    std::optional<int32_t> soundLength;
    std::optional<int64_t> positionBytes;
    std::optional<bool> dragging;
    std::optional<std::string> sends; // a media-layer command the last step sent
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    // What the signals told during the last step, each kind's last arguments; exact.
    std::map<std::string, std::string> told;
    Expect expect;
};

const std::string kInfo22 = "PCM 22050Hz 16Bit STEREO \r8864 bytes, 0.1 sec.|a22|bold";
const std::string kInfo44 = "PCM 44100Hz 16Bit STEREO \r176444 bytes, 1 sec.|b44|bold";
// After a reset the volume and pan are told before the rate; the last defaults is the one shown.
std::map<std::string, std::string> resetTold(const char* rate, const char* atDefaults)
{
    return { { "volume", "0" }, { "pan", "0" }, { "rate", rate }, { "defaults", atDefaults } };
}

TEST(Player, CommandSequences)
{
    const Case cases[] = {
        { "a new entry plays at its own rate", { play("a22") },
            { { "controls", "1" }, { "info", kInfo22 }, { "rate", "22050" }, { "defaults", "1" } },
            { .playing = true,
                .sounding = true,
                .playMode = PlayMode::Wave,
                .rateHz = 22050,
                .rateCaption = "Frequency",
                .atDefaults = true,
                .loaded = true,
                .loadedRowOf = "a22",
                .soundLength = 8820 } },
        { "a rate set by hand shows in the caption", { play("a22"), rate(30000) },
            { { "rate", "30000" }, { "defaults", "0" } },
            { .playing = true, .rateHz = 30000, .rateCaption = "30000Hz", .atDefaults = false } },
        { "the next entry plays at its own rate again", { play("a22"), rate(30000), play("b44") },
            { { "controls", "1" }, { "info", kInfo44 }, { "rate", "44100" }, { "defaults", "1" } },
            { .playing = true,
                .rateHz = 44100,
                .rateCaption = "Frequency",
                .loadedRowOf = "b44",
                .soundLength = 176400 } },
        { "a new entry keeps volume and pan",
            { pan(3000), volume(-4000), play("a22"), play("b44") },
            { { "controls", "1" }, { "info", kInfo44 }, { "rate", "44100" }, { "defaults", "0" } },
            { .playing = true, .volume = -4000, .pan = 3000 } },
        // Gone from the disk: a reload would fail, a restart does not notice.
        { "the same entry restarts from its start without a reload",
            { play("long"), rate(30000), drag(500), release(500), removeFile("long.wav"),
                play("long") },
            {},
            { .playing = true,
                .rateHz = 30000,
                .rateCaption = "30000Hz",
                .positionBytes = 0,
                .dragging = false } },
        { "a filler row plays nothing", { play("a22"), fillerRow() }, {},
            { .playing = true, .loadedRowOf = "a22" } },
        { "no selection ends a drag and plays nothing", { drag(300), noSelection() }, {},
            { .playing = false,
                .sounding = false,
                .loaded = false,
                .loadedRowOf = "",
                .dragging = false } },
        // Neither shows an error; the panel says why, and the sound before is gone.
        { "an unknown format does not play", { play("a22"), play("adpcm") },
            { { "controls", "1" },
                { "info", "Unknown && unsupported sound\rformat... (will not play)|adpcm|bold" },
                { "rate", "22050" }, { "defaults", "1" }, { "position", "0" } },
            { .playing = false, .sounding = false, .rateHz = 22050, .loadedRowOf = "adpcm" } },
        { "24-bit PCM does not play", { play("a22"), play("pcm24") },
            { { "controls", "1" },
                { "info", "Only 8 && 16Bit sounds are\rsupported (will not play)|pcm24|bold" },
                { "rate", "48000" }, { "defaults", "1" }, { "position", "0" } },
            { .playing = false, .sounding = false, .rateHz = 48000 } },
        { "before any load the defaults are full volume, centre and 11025 Hz", { defaults() },
            resetTold("11025", "1"),
            { .rateHz = 11025,
                .rateCaption = "Frequency",
                .atDefaults = true,
                .volume = 0,
                .pan = 0 } },
        { "pan off centre", { defaults(), pan(1) }, { { "pan", "1" }, { "defaults", "0" } },
            { .atDefaults = false } },
        { "pan back by Defaults", { defaults(), pan(1), defaults() }, resetTold("11025", "1"),
            { .atDefaults = true, .pan = 0 } },
        { "volume below full", { defaults(), volume(-1) },
            { { "volume", "-1" }, { "defaults", "0" } }, { .atDefaults = false } },
        { "volume back by Defaults", { defaults(), volume(-1), defaults() },
            resetTold("11025", "1"), { .atDefaults = true, .volume = 0 } },
        { "rate off the sound's own", { defaults(), rate(100000) },
            { { "rate", "100000" }, { "defaults", "0" } },
            { .rateCaption = "100000Hz", .atDefaults = false } },
        { "rate back by Defaults", { defaults(), rate(100000), defaults() },
            resetTold("11025", "1"), { .rateHz = 11025, .atDefaults = true } },
        { "the live controls clamp to their ranges", { volume(-6000), pan(20000), rate(50) },
            { { "rate", "100" }, { "defaults", "0" } },
            { .rateHz = 100, .volume = -5000, .pan = 10000 } },
        { "a loaded entry's own rate is the default", { play("a22"), rate(22000), defaults() },
            resetTold("22050", "1"), { .rateHz = 22050, .atDefaults = true } },
        // A rate the control cannot reach is clamped, and Defaults cannot reach it either.
        { "a 50 Hz file", { play("odd50") },
            { { "controls", "1" }, { "info", "PCM 50Hz 16Bit MONO \r444 bytes, 4 sec.|odd50|bold" },
                { "rate", "100" }, { "defaults", "0" } },
            { .rateHz = 100, .rateCaption = "100Hz", .atDefaults = false } },
        { "a 50 Hz file after Defaults", { play("odd50"), defaults() }, resetTold("100", "0"),
            { .rateHz = 100, .atDefaults = false } },
        { "a 192 kHz file", { play("odd192k"), defaults() }, resetTold("100000", "0"),
            { .rateHz = 100000, .rateCaption = "100000Hz", .atDefaults = false } },
        { "stop rewinds, and the knob is told", { play("long"), render(12500), stop() },
            { { "position", "0" } }, { .playing = false, .sounding = false, .positionBytes = 0 } },
        { "looping a stopped sound starts it", { play("a22"), stop(), loop(true) },
            { { "looping", "1" } }, { .playing = true, .sounding = true, .looping = true } },
        { "unticking loop lets a playing sound run on", { play("a22"), loop(true), loop(false) },
            { { "looping", "0" } }, { .playing = true, .looping = false } },
        { "unticking loop never starts a stopped sound",
            { play("a22"), loop(true), stop(), loop(false) },
            { { "looping", "0" }, { "position", "0" } },
            { .playing = false, .sounding = false, .looping = false } },
        // A WAV buffer kept under a MIDI file must not start sounding with it.
        { "loop in media-layer mode leaves the WAV sound alone",
            { play("a22"), stop(), play("tune"), loop(true) }, { { "looping", "1" } },
            { .sounding = false, .playMode = PlayMode::MediaLayer, .looping = true } },
        { "stop in media-layer mode stops the media layer", { play("a22"), play("tune"), stop() },
            {}, { .sounding = false, .sends = "STOP PlayingMIDI" } },
        { "a MIDI file turns the live controls off", { play("a22"), play("tune") },
            { { "controls", "0" }, { "info", "MIDI file|tune|bold" } },
            { .sounding = false, .playMode = PlayMode::MediaLayer, .loadedRowOf = "tune" } },
        { "a WAV file after a MIDI file turns them on again", { play("tune"), play("a22") },
            { { "controls", "1" }, { "info", kInfo22 }, { "rate", "22050" }, { "defaults", "1" } },
            { .playing = true,
                .sounding = true,
                .playMode = PlayMode::Wave,
                .sends = "STOP PlayingMIDI" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig(someFiles());
        std::vector<std::string> sent; // by the last step
        for (const Step& step : c.steps) {
            rig.forget();
            const std::size_t before = rig.channel->sent.size();
            step.run(rig);
            sent.assign(rig.channel->sent.begin() + long(before), rig.channel->sent.end());
        }
        EXPECT_EQ(rig.told, c.told);
        EXPECT_TRUE(rig.errors.empty());
        const Expect& e = c.expect;
        const Player& p = *rig.player;
        const PlayerState& s = p.state();
        const auto check = [](const char* what, const auto& expected, const auto& actual) {
            if (expected) {
                EXPECT_EQ(actual, *expected) << what;
            }
        };
        check("playing", e.playing, p.isPlaying());
        check("playMode", e.playMode, s.playMode);
        check("rateHz", e.rateHz, s.rateHz);
        check("rateCaption", e.rateCaption, p.rateCaption().toStdString());
        check("atDefaults", e.atDefaults, p.atDefaults());
        check("volume", e.volume, s.volumeMillibels);
        check("pan", e.pan, s.pan);
        check("looping", e.looping, s.looping);
        check("loaded", e.loaded, s.loaded);
        check("loadedRow", e.loadedRowOf ? std::optional(rig.rowOf(*e.loadedRowOf)) : std::nullopt,
            s.loadedRow);
        check("soundLength", e.soundLength, s.soundLength);
        check("positionBytes", e.positionBytes, rig.positionBytes());
        check("dragging", e.dragging, s.positionDragging);
        if (e.sends) {
            EXPECT_NE(std::find(sent.begin(), sent.end(), *e.sends), sent.end()) << *e.sends;
        }
        // Last: rendering moves the sound on.
        check("sounding", e.sounding, PlayerRig::sounding());
    }
}

// Volume and pan set before a sound is loaded reach the sound: the right side 40 dB down,
// the left 30 dB further (a positive pan attenuates the left by pan / 100 dB).
TEST(Player, NewEntryPlaysWithTheVolumeAndPanInHand)
{
    PlayerRig rig(someFiles());
    rig.act([](Player& p) {
        p.setPan(3000);
        p.setVolume(-4000);
    });
    rig.play("b44");
    const std::vector<float> out = PlayerRig::render(8000);
    // Past any ramp at the start; the file's sine has an amplitude of 20000 of 32768.
    const double full = 20000.0 / 32768 / std::sqrt(2.0);
    const auto level
        = [&](int side) { return 20 * std::log10(rms(channel(out, side, 1000, 8000)) / full); };
    EXPECT_NEAR(level(1), -40.0, 0.3);
    EXPECT_NEAR(level(0), -70.0, 0.3);
}

// A load runs while events do. One that lasts (held on its thread until the box shows) tells
// its start, its progress to the file's end and its end, in that order, and then plays; a
// fast one shows no box at all; one given up (Stop, another file) plays nothing of itself.
TEST(Player, LoadShowsItsBoxOnlyWhileItLasts)
{
    // 600,044 bytes: five blocks of the reader.
    const Bytes big = pcmFile(1, 44100, 8, Bytes(600000, 0x80));
    const std::string last = std::to_string(big.size() - 1);
    struct Case {
        const char* name;
        bool held; // the load waits after each block until the box shows
        std::function<void(PlayerRig&)> during; // while the held load waits
        bool plays;
        std::optional<std::string> playsRow;
    };
    const Case cases[] = {
        { "a held load shows the box, then plays", true, {}, true, "big" },
        { "a fast load shows none", false, {}, true, "big" },
        { "Stop gives the load up", true, [](PlayerRig& r) { r.act([](Player& p) { p.stop(); }); },
            false, std::nullopt },
        { "another file in the meantime plays instead", true,
            [](PlayerRig& r) { r.startPlaying("b44"); }, true, "b44" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = std::make_shared<std::atomic<bool>>(false);
        const auto hold = [shown] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!shown->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        PlayerRig rig({ { "big.wav", big }, { "b44.wav", kSong44 } }, false, c.held ? 0 : 100,
            c.held ? std::function<void()>(hold) : std::function<void()>());
        QObject::connect(rig.player.get(), &Player::loadStarted, rig.player.get(),
            [shown](int32_t) { shown->store(true); });
        rig.startPlaying("big");
        if (c.held) {
            ASSERT_TRUE(testsupport::waitFor([&] { return !rig.loads.empty(); }));
            EXPECT_TRUE(rig.player->isLoading());
            EXPECT_FALSE(rig.player->isPlaying());
            if (c.during)
                c.during(rig);
        }
        ASSERT_TRUE(rig.finishLoad());
        if (c.held) {
            ASSERT_GE(rig.loads.size(), 3u);
            EXPECT_EQ(rig.loads.front(), "started " + last);
            EXPECT_EQ(rig.loads.back(), "finished");
            // Each load that showed the box ends it once (a second file may show its own).
            const auto started = std::count_if(rig.loads.begin(), rig.loads.end(),
                [](const std::string& l) { return l.starts_with("started "); });
            EXPECT_EQ(std::count(rig.loads.begin(), rig.loads.end(), "finished"), started);
            EXPECT_EQ(started, c.during ? started : 1);
            if (!c.during) {
                EXPECT_EQ(
                    rig.loads[rig.loads.size() - 2], "advanced " + std::to_string(big.size()));
            }
            for (const std::string& step : rig.loads) {
                EXPECT_TRUE(step == "finished" || step.starts_with("started ")
                    || step.starts_with("advanced "));
            }
        } else {
            EXPECT_TRUE(rig.loads.empty());
        }
        EXPECT_EQ(rig.player->isPlaying(), c.plays);
        EXPECT_EQ(rig.player->state().loadedRow, c.playsRow ? rig.rowOf(*c.playsRow) : -1);
        EXPECT_TRUE(rig.errors.empty());
    }
}

// The ways a load fails, each after a good sound was playing.
struct FailedLoad {
    const char* name;
    bool create;
    Bytes bytes;
    QString error;
};

std::vector<FailedLoad> failedLoads()
{
    Bytes corrupt = kSong44;
    corrupt[8] = 'X';
    return {
        { "missing", false, {}, Player::kCannotOpenText },
        { "corrupt", true, corrupt, Player::kCorruptText },
        { "empty", true, {}, Player::kCorruptText },
    };
}

// A rig playing "good" that has just been asked to play the failing entry.
std::unique_ptr<PlayerRig> afterFailedLoad(const FailedLoad& c)
{
    auto rig = std::make_unique<PlayerRig>(std::map<std::string, Bytes> {
        { "good.wav", kSong44 }, { std::string(c.name) + ".wav", c.bytes } });
    if (!c.create)
        std::filesystem::remove(rig->folder / (std::string(c.name) + ".wav"));
    rig->play("good");
    EXPECT_TRUE(rig->player->isPlaying());
    rig->forget();
    rig->play(c.name);
    return rig;
}

TEST(Player, FailedLoadTellsItsErrorAndDropsTheSoundBefore)
{
    for (const FailedLoad& c : failedLoads()) {
        SCOPED_TRACE(c.name);
        const auto rig = afterFailedLoad(c);
        EXPECT_EQ(rig->errors, std::vector<QString> { c.error });
        const PlayerState& s = rig->player->state();
        EXPECT_FALSE(s.loaded);
        EXPECT_EQ(s.fileSize, 0);
        EXPECT_EQ(rig->player->lengthUs(), -1);
        // The panel describes the output (closed here), not the file.
        EXPECT_EQ(rig->told["info"], "|Sound output is currently set at\ran unknown format|");
        EXPECT_FALSE(rig->player->isPlaying());
        // Not even the sound before plays, whatever asks for it.
        rig->act([](Player& p) { p.resume(); });
        rig->act([](Player& p) { p.setLooping(true); });
        EXPECT_FALSE(PlayerRig::sounding());
    }
}

TEST(Player, FailedEntryPickedAgainTellsNoSecondError)
{
    for (const FailedLoad& c : failedLoads()) {
        SCOPED_TRACE(c.name);
        const auto rig = afterFailedLoad(c);
        rig->play(c.name);
        EXPECT_EQ(rig->errors.size(), 1u);
        EXPECT_FALSE(PlayerRig::sounding());
    }
}

TEST(Player, CommandsActOnNothingAfterAFailedLoad)
{
    for (const FailedLoad& c : failedLoads()) {
        SCOPED_TRACE(c.name);
        const auto rig = afterFailedLoad(c);
        rig->act([](Player& p) { p.setLooping(true); });
        rig->act([](Player& p) { p.stop(); });
        rig->act([](Player& p) { p.setRate(5000); });
        rig->act([](Player& p) { p.dragPosition(500); });
        rig->act([](Player& p) { p.releasePosition(500); });
        EXPECT_EQ(rig->player->positionUs(), 0);
        EXPECT_FALSE(rig->player->isPlaying());
        EXPECT_FALSE(PlayerRig::sounding());
    }
}

// The knob runs over kPositionSteps steps of the sound; position and length are both scaled
// down by 256 bytes, unless the sound is shorter than that.
TEST(Player, PositionFollowsTheSound)
{
    const struct {
        const char* file;
        int frames; // rendered from the start
        const char* step;
    } cases[] = {
        { "long", 0, "0" }, { "long", 12500, "500" }, // 50000 >> 8 = 195, 1001 * 195 / 390 = 500
        { "long", 24999, "1001" }, // 99996 >> 8 = 390: one past the knob's end, where it stops
        { "tiny", 12, "480" }, // 100 bytes unscaled: 1001 * 48 / 100 = 480.48
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.frames);
        // 25 frames of 16-bit stereo: 100 bytes.
        PlayerRig rig({ { "long.wav", kLong },
            { "tiny.wav", pcmFile(2, 44100, 16, sine16(25, 2, 44100, 441)) } });
        rig.play(c.file);
        if (c.frames > 0)
            PlayerRig::render(c.frames);
        ASSERT_EQ(rig.positionBytes(), 4 * c.frames);
        rig.forget();
        rig.player->updatePosition();
        EXPECT_EQ(rig.told, (std::map<std::string, std::string> { { "position", c.step } }));
    }
}

// Dragging moves the sound to the knob's place, in whole 256-byte steps, and the sound goes
// on from there.
TEST(Player, DraggingThePositionKnobSeeks)
{
    const struct {
        int step;
        int64_t bytes;
    } cases[] = {
        { 1000, 99584 }, // 390 * 1000 / 1001 = 389, 389 << 8
        { 500, 49664 }, // 390 * 500 / 1001 = 194, 194 << 8
        { 0, 0 },
    };
    const std::vector<float> file = [] {
        std::vector<float> samples;
        for (std::size_t i = 44; i + 1 < kLong.size(); i += 2)
            samples.push_back(float(int16_t(kLong[i] | (kLong[i + 1] << 8))) / 32768);
        return samples;
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        PlayerRig rig({ { "long.wav", kLong } });
        rig.play("long");
        rig.act([&](Player& p) { p.dragPosition(c.step); });
        EXPECT_TRUE(rig.player->state().positionDragging);
        EXPECT_EQ(rig.positionBytes(), c.bytes);
        const std::vector<float> out = PlayerRig::render(64);
        const std::size_t from = std::size_t(c.bytes / 2);
        EXPECT_EQ(
            out, std::vector<float>(file.begin() + long(from), file.begin() + long(from) + 128));
    }
}

TEST(Player, HeldPositionKnobIgnoresTheSoundUntilReleased)
{
    PlayerRig rig({ { "long.wav", kLong } });
    rig.play("long");
    rig.act([](Player& p) { p.dragPosition(500); });
    PlayerRig::render(5000); // the sound moves on under the held knob
    rig.forget();
    rig.player->updatePosition();
    EXPECT_TRUE(rig.told.empty());

    rig.act([](Player& p) { p.releasePosition(500); });
    EXPECT_FALSE(rig.player->state().positionDragging);
    EXPECT_EQ(rig.told, (std::map<std::string, std::string> { { "seeked", "" } }));
    rig.player->updatePosition();
    // (49664 + 20000) >> 8 = 272, 1001 * 272 / 390 = 698
    EXPECT_EQ(rig.told["position"], "698");
}

// While something plays the tick tells the position and that playback may have changed;
// once it stops, the tick sleeps and the stopping command's place is told once.
TEST(Player, TickRunsOnlyWhileTheSoundPlays)
{
    PlayerRig rig({ { "long.wav", kLong } });
    auto* timer = rig.player->findChild<QTimer*>(QStringLiteral("positionTimer"));
    ASSERT_TRUE(timer);
    EXPECT_FALSE(timer->isActive());
    rig.play("long");
    EXPECT_TRUE(timer->isActive());
    rig.forget();
    const int changes = rig.playbackChanges;
    QElapsedTimer clock;
    clock.start();
    while ((rig.told.count("position") == 0 || rig.playbackChanges == changes)
        && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(rig.told["position"], "0"); // nothing renders here, so it stays at the start
    EXPECT_GT(rig.playbackChanges, changes);

    rig.forget();
    const int beforeStop = rig.playbackChanges;
    rig.act([](Player& p) { p.stop(); });
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(rig.told["position"], "0");
    EXPECT_EQ(rig.playbackChanges, beforeStop + 1);
}

// A user doing anything in any order while sounds play: every load, control and knob path,
// with the mixer running between them. Nothing may crash, the held sound's position stays
// inside it, and only failed loads tell an error, once per failure.
TEST(Player, RandomUseKeepsTheInvariants)
{
    Bytes corrupt = kSong44;
    corrupt[8] = 'X';
    PlayerRig rig({ { "a22.wav", kSong22 }, { "b44.wav", kSong44 },
        { "c8.wav", pcmFile(1, 11025, 8, sine8(3000, 11025, 300)) },
        { "adpcm.wav", riff({ fmtChunk(2, 1, 22050, 4), chunk("data", Bytes(500, 0x55)) }) },
        { "corrupt.wav", corrupt }, { "gone.wav", kSong22 }, { "tune.mid", Bytes(40, 0) } });
    std::filesystem::remove(rig.folder / "gone.wav");
    std::mt19937 gen(3);
    std::size_t failedPicks = 0;
    int lastRow = -2;
    const int rows = int(rig.entries.size());
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        rig.forget();
        switch (gen() % 13) {
        case 0:
        case 1: {
            // Rows past the files are filler rows.
            const int row = int(gen() % unsigned(rows + 2)) - 1;
            const SoundEntry* entry
                = row >= 0 && row < rows ? &rig.entries[std::size_t(row)] : nullptr;
            const std::string name = entry ? rig.names[std::size_t(row)] : std::string();
            // A failed entry picked again is not reloaded, so it tells no second error.
            if ((name == "corrupt" || name == "gone") && row != lastRow)
                ++failedPicks;
            if (entry)
                lastRow = row;
            rig.act([&](Player& p) { p.playEntry(row, entry); });
            ASSERT_TRUE(rig.finishLoad());
            break;
        }
        case 2:
            rig.act([](Player& p) { p.stop(); });
            break;
        case 3:
            rig.act([&](Player& p) { p.setLooping(gen() % 2); });
            break;
        case 4:
            rig.act([&](Player& p) { p.setPan(int(gen() % 20001) - 10000); });
            break;
        case 5:
            rig.act([&](Player& p) { p.setVolume(-int(gen() % 5001)); });
            break;
        case 6:
            rig.act([&](Player& p) { p.setRate(int(100 + gen() % 99901)); });
            break;
        case 7:
            rig.act([](Player& p) { p.resetVolumeAndRate(); });
            break;
        case 8:
            rig.act([&](Player& p) { p.dragPosition(int(gen() % 1001)); });
            if (gen() % 2)
                rig.act([&](Player& p) { p.releasePosition(int(gen() % 1001)); });
            break;
        case 9:
            rig.act([&](Player& p) { gen() % 2 ? p.pause() : p.resume(); });
            break;
        default:
            PlayerRig::render(512);
            rig.player->updatePosition();
            break;
        }
        if (rig.told.count("position")) {
            const int knob = std::stoi(rig.told["position"]);
            ASSERT_GE(knob, 0);
            ASSERT_LE(knob, Player::kPositionSteps);
        }
        const PlayerState& s = rig.player->state();
        ASSERT_GE(s.rateHz, Player::kRateMin);
        ASSERT_LE(s.rateHz, Player::kRateMax);
        if (s.playMode == PlayMode::Wave && rig.player->lengthUs() >= 0) {
            ASSERT_LT(rig.positionBytes(), s.soundLength);
        }
        ASSERT_LE(rig.errors.size(), failedPicks);
    }
    EXPECT_GT(failedPicks, 0u);
    EXPECT_EQ(rig.errors.size(), failedPicks);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
