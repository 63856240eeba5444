// The player's media-layer side: the exact command strings it sends under "PlayingMIDI"
// through a recording channel, what it tells when an open fails, and looping and stopping
// through the real layer and engine.
#include "../mci/CloseAll.h"
#include "../mci/LayerHelpers.h"
#include "../mci/MidiFixture.h"
#include "PlayerRig.h"

#include "midi/PlatformLayerChannel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace testsupport;
using Commands = std::vector<std::string>;

namespace {

const testsupport::TempDir* g_dir = nullptr;

// A player over a recording channel and a list of entries that need not exist.
struct LayerRig {
    std::vector<SoundEntry> entries;
    RecordingChannel* channel = nullptr;
    std::unique_ptr<Player> player;
    std::vector<QString> errors;
    int infoPanels = 0;
    int controlsOff = 0;

    explicit LayerRig(std::vector<SoundEntry> list, bool mediaLayerOnly = false)
        : entries(std::move(list))
    {
        auto recorder = std::make_unique<RecordingChannel>();
        channel = recorder.get();
        player = std::make_unique<Player>(
            Player::Options { .mediaLayerOnly = mediaLayerOnly, .baseDir = "/snd/" },
            std::move(recorder));
        QObject::connect(player.get(), &Player::errorRaised, player.get(),
            [this](const QString& text) { errors.push_back(text); });
        QObject::connect(
            player.get(), &Player::infoPanelChanged, player.get(), [this] { ++infoPanels; });
        QObject::connect(player.get(), &Player::controlsEnabledChanged, player.get(),
            [this](bool enabled) { controlsOff += !enabled; });
    }
    // Sent by `command`, without the position's follow-up.
    Commands sentBy(const std::function<void(Player&)>& command)
    {
        channel->sent.clear();
        command(*player);
        return channel->sent;
    }
    Commands pick(int row)
    {
        return sentBy([&](Player& p) { p.playEntry(row, &entries[std::size_t(row)]); });
    }
};

SoundEntry midiEntry(const std::string& path) { return { path, SoundKind::Midi }; }

} // namespace

TEST(PlayerLayer, CommandSequences)
{
    LayerRig rig({ midiEntry("/snd/a b alias x.mid"), midiEntry("/snd/B.MID"), midiEntry("/snd/quo\"te.mid") });
    rig.channel->length = 600;
    const PlayerState& s = rig.player->state();

    EXPECT_EQ(rig.pick(0),
        Commands({ "Close PlayingMIDI", "Open \"/snd/a b alias x.mid\" Alias PlayingMIDI",
            "Status PlayingMIDI Length", "Play PlayingMIDI From 0 notify" }));
    EXPECT_EQ(s.playMode, PlayMode::MediaLayer);
    EXPECT_EQ(s.soundLength, 600);
    EXPECT_EQ(s.loadedRow, 0);
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(rig.controlsOff, 1);
    EXPECT_FALSE(rig.player->controlsEnabled());
    EXPECT_EQ(rig.infoPanels, 1);

    // The same pick again: only the play; the controls are not told again, a drag ends.
    rig.player->dragPosition(100);
    EXPECT_EQ(rig.pick(0), Commands({ "Play PlayingMIDI From 0 notify" }));
    EXPECT_EQ(rig.controlsOff, 1);
    EXPECT_FALSE(s.positionDragging);

    EXPECT_EQ(rig.pick(1),
        Commands({ "Close PlayingMIDI", "Open \"/snd/B.MID\" Alias PlayingMIDI",
            "Status PlayingMIDI Length", "Play PlayingMIDI From 0 notify" }));

    // The knob let go at 500 of 1001 steps of 600 ms.
    EXPECT_EQ(rig.sentBy([](Player& p) { p.releasePosition(500); }),
        Commands({ "Play PlayingMIDI From 299 notify" }));
    // A pause keeps where the layer was; the resume goes on from there.
    rig.channel->position = 123;
    EXPECT_EQ(rig.sentBy([](Player& p) { p.pause(); }),
        Commands({ "Status PlayingMIDI Position", "STOP PlayingMIDI" }));
    EXPECT_EQ(rig.sentBy([](Player& p) { p.resume(); }),
        Commands({ "Play PlayingMIDI From 123 notify" }));

    // A name with a quotation mark cannot be quoted: it is not opened, reads length 0, and
    // counts as a file that cannot be opened.
    EXPECT_EQ(rig.pick(2), Commands({ "Close PlayingMIDI" }));
    EXPECT_EQ(rig.errors, std::vector<QString> { Player::kCannotOpenText });
    EXPECT_EQ(s.soundLength, 0);
    EXPECT_FALSE(s.loaded);
    EXPECT_EQ(s.loadedRow, 2);

    // Notices: only a successful end while looping plays again.
    rig.channel->sent.clear();
    using enum LayerNotice;
    for (LayerNotice notice : { Successful, Superseded, Aborted, Failure })
        rig.channel->tell(notice);
    rig.player->setLooping(true);
    for (LayerNotice notice : { Superseded, Aborted, Failure, Successful })
        rig.channel->tell(notice);
    EXPECT_EQ(std::count(rig.channel->sent.begin(), rig.channel->sent.end(),
                  "Play PlayingMIDI From 0 notify"),
        1);

    EXPECT_EQ(
        rig.sentBy([](Player& p) { p.positionUs(); }), Commands({ "Status PlayingMIDI Position" }));
    EXPECT_EQ(rig.sentBy([](Player& p) { p.stop(); }), Commands({ "STOP PlayingMIDI" }));
    EXPECT_EQ(rig.sentBy([](Player& p) { p.shutDown(); }),
        Commands({ "STOP PlayingMIDI", "CLOSE PlayingMIDI" }));
    EXPECT_EQ(rig.sentBy([](Player& p) { p.shutDown(); }), Commands());
}

TEST(PlayerLayer, ShutdownWithNothingOpened)
{
    LayerRig rig({});
    EXPECT_EQ(rig.sentBy([](Player& p) { p.shutDown(); }),
        Commands({ "STOP PlayingMIDI", "CLOSE PlayingMIDI" }));
}

// An hour in ms: 1001 * p overflows 32 bits.
TEST(PlayerLayer, PositionArithmeticIsSixtyFourBit)
{
    LayerRig rig({ midiEntry("/snd/long.mid") });
    rig.channel->length = 3'600'000;
    rig.pick(0);
    rig.channel->position = 2'700'000;
    int32_t knob = -1;
    QObject::connect(rig.player.get(), &Player::positionChanged, rig.player.get(),
        [&](int32_t step) { knob = step; });
    rig.player->updatePosition();
    EXPECT_EQ(knob, 750); // 1001 * 2700000 / 3600000 = 750.75
    EXPECT_EQ(rig.player->positionUs(), 2'700'000'000);
    EXPECT_EQ(rig.player->lengthUs(), 3'600'000'000);

    rig.player->dragPosition(1000);
    EXPECT_TRUE(rig.player->state().positionDragging);
    // 1000 * 3600000 / 1001 = 3596403.6
    EXPECT_EQ(rig.sentBy([](Player& p) { p.releasePosition(1000); }),
        Commands({ "Play PlayingMIDI From 3596403 notify" }));
    EXPECT_FALSE(rig.player->state().positionDragging);
}

// Under "/M" a WAV entry goes through the media layer too, and the output device is never
// opened.
TEST(PlayerLayer, MediaLayerOnlyPlaysWavThroughTheLayer)
{
    LayerRig rig({ { "/snd/a22.wav", SoundKind::Wave } }, true);
    rig.player->openSoundDevice();
    EXPECT_FALSE(audio::Engine::instance().isOpen());
    EXPECT_EQ(rig.pick(0),
        Commands({ "Close PlayingMIDI", "Open \"/snd/a22.wav\" Alias PlayingMIDI",
            "Status PlayingMIDI Length", "Play PlayingMIDI From 0 notify" }));
    EXPECT_EQ(rig.player->state().playMode, PlayMode::MediaLayer);
    EXPECT_FALSE(rig.player->controlsEnabled());
    EXPECT_EQ(rig.player->infoPanel().infoTitle, QStringLiteral("WAV file"));
    EXPECT_TRUE(rig.errors.empty());
}

// A file the layer cannot open tells its error as a failed WAV load does, once.
TEST(PlayerLayer, FailedOpenTellsItsError)
{
    const struct {
        LayerOutcome outcome;
        QString error;
    } cases[] = {
        { LayerOutcome::CannotOpenFile, Player::kCannotOpenText },
        { LayerOutcome::InvalidFile, Player::kCorruptText },
        { LayerOutcome::Failed,
            QStringLiteral("Couldn't open the file.\rNo SoundFont could be loaded.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        LayerRig rig({ { "/snd/a22.wav", SoundKind::Wave } }, true);
        rig.channel->openOutcome = c.outcome;
        InfoPanelTexts shown;
        QObject::connect(rig.player.get(), &Player::infoPanelChanged, rig.player.get(),
            [&](const InfoPanelTexts& t) { shown = t; });
        EXPECT_EQ(rig.pick(0),
            Commands({ "Close PlayingMIDI", "Open \"/snd/a22.wav\" Alias PlayingMIDI" }));
        EXPECT_EQ(rig.errors, std::vector<QString> { c.error });
        EXPECT_FALSE(rig.player->state().loaded);
        EXPECT_EQ(shown.infoText, QStringLiteral("Playing through the Media Player"));
        EXPECT_TRUE(shown.infoTitle.isEmpty());
        rig.pick(0);
        EXPECT_EQ(rig.errors.size(), 1u);
    }
}

// The program's channel to the real layer, recording what passes and the notices it hands on.
struct RealChannel : LayerChannel {
    Commands sent;
    std::vector<LayerNotice> notices;
    PlatformLayerChannel layer;
    RealChannel()
    {
        layer.setNoticeHandler([this](LayerNotice notice) {
            notices.push_back(notice);
            notify(notice);
        });
    }
    std::string sendString(const std::string& command) override
    {
        sent.push_back(command);
        return layer.sendString(command);
    }
    LayerReply sendCommand(const std::string& command) override
    {
        sent.push_back(command);
        return layer.sendCommand(command);
    }
    long plays() const
    {
        return std::count(sent.begin(), sent.end(), "Play PlayingMIDI From 0 notify");
    }
};

// A player over the real layer, its one entry at row 0.
struct RealRig {
    SoundEntry entry;
    RealChannel* channel = nullptr;
    std::unique_ptr<Player> player;
    std::vector<QString> errors;
    int infoPanels = 0;

    RealRig(SoundEntry e, bool mediaLayerOnly)
        : entry(std::move(e))
    {
        auto real = std::make_unique<RealChannel>();
        channel = real.get();
        player = std::make_unique<Player>(
            Player::Options { .mediaLayerOnly = mediaLayerOnly, .baseDir = g_dir->path() + "/" },
            std::move(real));
        QObject::connect(player.get(), &Player::errorRaised, player.get(),
            [this](const QString& text) { errors.push_back(text); });
        QObject::connect(
            player.get(), &Player::infoPanelChanged, player.get(), [this] { ++infoPanels; });
    }
    void pick() { player->playEntry(0, &entry); }
};

// A pick the layer cannot open says why, leaves nothing open and the panel on the device
// line, and is not retried when picked again. Needs no SoundFont: files are checked first.
TEST(PlayerLayer, FailedOpenThroughTheLayerLeavesNothingOpen)
{
    const std::string folder = g_dir->path();
    fixture::writeRefusedFiles(folder);
    const struct {
        const char* name;
        SoundKind kind;
        QString error;
    } cases[] = {
        { "missing.mid", SoundKind::Midi, Player::kCannotOpenText },
        { "corrupt.mid", SoundKind::Midi, Player::kCorruptText },
        { "broken.wav", SoundKind::Wave, Player::kCorruptText }, // under "/M"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealRig rig({ folder + "/" + c.name, c.kind }, true);
        rig.pick();
        EXPECT_EQ(rig.errors, std::vector<QString> { c.error });
        EXPECT_FALSE(rig.player->state().loaded);
        EXPECT_EQ(rig.player->state().soundLength, 0);
        EXPECT_EQ(rig.infoPanels, 1);
        EXPECT_EQ(rig.channel->plays(), 0);
        EXPECT_EQ(
            mci::sendString("status PlayingMIDI mode", nullptr).code, mci::Error::UnknownDevice);

        rig.channel->sent.clear();
        rig.pick();
        EXPECT_EQ(rig.channel->sent, Commands({ "Play PlayingMIDI From 0 notify" }));
        EXPECT_FALSE(rig.player->state().loaded);
        EXPECT_EQ(rig.errors.size(), 1u);
        rig.player->shutDown();
    }
}

class RealLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!layer::haveTestSoundFont())
            GTEST_SKIP() << "test SoundFont not installed";
        // A 200 ms piano note in a 500 ms file: by the end its release has died away, so the
        // replay's attack stands out.
        fixture::Track t;
        t.event(0, { 0xC0, 0 }).event(0, { 0x90, 60, 100 }).event(192, { 0x80, 60, 0 }).end(288);
        path = g_dir->path() + "/loop me.mid";
        fixture::writeFile(path, fixture::smf(0, 480, { t }));
        rig = std::make_unique<RealRig>(SoundEntry { path, SoundKind::Midi }, false);
        rig->player->setLooping(true);
        rig->pick();
    }
    void TearDown() override
    {
        if (rig)
            rig->player->shutDown();
    }
    std::string path;
    std::unique_ptr<RealRig> rig;
};

TEST_F(RealLayer, LoopReplaysWithinOnePeriod)
{
    EXPECT_EQ(rig->player->state().soundLength, 500);
    // The notice travels through the UI between two periods, so the replay starts at the next
    // period boundary after the end: what is measured is end-to-next-onset in frames, minus the
    // note's own attack as the first pass shows it.
    std::vector<float> out;
    layer::render(out, layer::framesOf(1300));
    const std::size_t end = layer::framesOf(500);
    const double threshold = 0.1 * layer::peak(out, 0, end);
    const std::size_t attack = layer::onset(out, 0, threshold);
    ASSERT_LT(layer::peak(out, end - layer::framesOf(20), end), threshold);
    const std::size_t replay = layer::onset(out, end, threshold);
    ASSERT_NE(replay, SIZE_MAX);
    EXPECT_LE(replay - end - attack, std::size_t(layer::kBlock));
    EXPECT_EQ(rig->channel->plays(), 3); // the pick, and a replay at 500 ms and at 1000 ms
}

TEST_F(RealLayer, StopAbortsAndDoesNotReplay)
{
    std::vector<float> out;
    layer::render(out, layer::framesOf(200));
    EXPECT_GT(rig->player->positionUs(), 150'000);
    rig->player->stop();
    layer::render(out, layer::framesOf(1000));
    EXPECT_EQ(rig->channel->notices, std::vector<LayerNotice>({ LayerNotice::Aborted }));
    EXPECT_EQ(rig->channel->plays(), 1);
    // The stop releases the note; after its tail nothing sounds again.
    EXPECT_LT(layer::peak(out, layer::framesOf(900), layer::framesOf(1200)),
        1e-3 * layer::peak(out, 0, layer::framesOf(200)));
    rig->player->shutDown();
    EXPECT_EQ(mci::sendString("status PlayingMIDI mode", nullptr).code, mci::Error::UnknownDevice);
}

int main(int argc, char** argv)
{
    layer::Process<QCoreApplication> process(argc, argv);
    g_dir = &process.dir;
    ::testing::InitGoogleTest(&argc, argv);
    layer::closeAllAfterEachTest();
    return RUN_ALL_TESTS();
}
