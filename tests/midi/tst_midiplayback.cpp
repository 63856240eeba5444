// The program's command texts under "PlayingMIDI", through a recording channel, and the
// loop and stop behaviour through the real layer and engine.

#include "midi/MidiPlayback.h"
#include "../mci/CloseAll.h"
#include "../mci/LayerHelpers.h"
#include "../mci/MidiFixture.h"
#include "midi/LayerChannel.h"
#include "soundlist/SoundScan.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

const testsupport::TempDir* g_dir = nullptr;

struct Recorder : MciChannel {
    std::vector<std::string> sent;
    std::function<std::string(const std::string&)> answer;
    std::string sendMciString(const std::string& command) override
    {
        sent.push_back(command);
        return answer ? answer(command) : std::string();
    }
};

// The program's channel to the real layer, recording what passes and the notices it hands on.
struct RealChannel : MciChannel {
    std::vector<std::string> sent;
    std::vector<MidiNotice> notices;
    std::function<void(MidiNotice)> onNotice;
    LayerChannel layer { [this](MidiNotice notice) {
        notices.push_back(notice);
        if (onNotice)
            onNotice(notice);
    } };
    std::string sendMciString(const std::string& command) override
    {
        sent.push_back(command);
        return layer.sendMciString(command);
    }
    MciReply sendMciCommand(const std::string& command) override
    {
        sent.push_back(command);
        return layer.sendMciCommand(command);
    }
};

struct Window {
    SharedState state;
    QListWidget list;
    QCheckBox loop;
    QWidget pan, frequency, volume;
    std::vector<SoundEntry> entries;
    int infoPanelUpdates = 0;

    explicit Window(std::vector<std::string> paths)
    {
        for (const std::string& p : paths)
            entries.push_back({ p, SoundKind::Midi });
        for (SoundEntry& e : entries) {
            auto* item = new QListWidgetItem(QString::fromStdString(e.fullPath), &list);
            item->setData(Qt::UserRole, QVariant::fromValue(quintptr(&e)));
        }
    }
    MidiControls controls() { return { &list, &loop, &pan, &frequency, &volume }; }
    bool slidersEnabled() const
    {
        return pan.isEnabled() && frequency.isEnabled() && volume.isEnabled();
    }
    bool slidersDisabled() const
    {
        return !pan.isEnabled() && !frequency.isEnabled() && !volume.isEnabled();
    }
};

} // namespace

TEST(MidiPlayback, replyAsNumber)
{
    const struct {
        const char* reply;
        int32_t value;
    } cases[] = {
        { "123", 123 },
        { "  123", 123 },
        { "", 0 },
        { "7:30", 7 },
        { "-42", -42 },
        { "+8", 8 },
        { "abc", 0 },
        { " -", 0 },
        { "99999999999", INT32_MAX },
        { "-99999999999", INT32_MIN },
    };
    for (const auto& c : cases)
        EXPECT_EQ(replyAsNumber(c.reply), c.value) << '"' << c.reply << '"';
}

TEST(MidiPlayback, CommandSequences)
{
    Window w({ "/snd/a b alias x.mid", "/snd/B.MID", "/snd/quo\"te.mid" });
    Recorder r;
    r.answer = [](const std::string& c) { return c == "Status PlayingMIDI Length" ? "600" : ""; };
    MidiPlayback midi(w.state, r, w.controls(), [&] { ++w.infoPanelUpdates; });

    w.list.setCurrentRow(0);
    midi.playSelectedMidi();
    EXPECT_EQ(r.sent,
        std::vector<std::string>(
            { "Close PlayingMIDI", "Open \"/snd/a b alias x.mid\" Alias PlayingMIDI",
                "Status PlayingMIDI Length", "Play PlayingMIDI From 0 notify" }));
    EXPECT_EQ(w.state.soundLength, 600);
    EXPECT_EQ(w.state.loadedIndex, 0);
    EXPECT_EQ(w.state.soundFileSize, 1);
    EXPECT_TRUE(w.slidersDisabled());
    EXPECT_EQ(w.infoPanelUpdates, 1);

    // The same pick again: only the play, sliders left as they are.
    r.sent.clear();
    w.state.positionDragging = true;
    w.pan.setEnabled(true);
    midi.playSelectedMidi();
    EXPECT_EQ(r.sent, std::vector<std::string>({ "Play PlayingMIDI From 0 notify" }));
    EXPECT_TRUE(w.pan.isEnabled());
    EXPECT_FALSE(w.state.positionDragging);

    // A different pick.
    r.sent.clear();
    w.list.setCurrentRow(1);
    midi.playSelectedMidi();
    EXPECT_EQ(r.sent,
        std::vector<std::string>({ "Close PlayingMIDI", "Open \"/snd/B.MID\" Alias PlayingMIDI",
            "Status PlayingMIDI Length", "Play PlayingMIDI From 0 notify" }));

    // The seek the position slider asks for: p = 500 of 0..1000 with L = 600.
    r.sent.clear();
    midi.playMidiFrom(500 * w.state.soundLength / (0 + 1000 + 1));
    EXPECT_EQ(r.sent, std::vector<std::string>({ "Play PlayingMIDI From 299 notify" }));

    // A name with a quotation mark cannot be quoted: it is not opened, reads length 0, and
    // counts as a file that cannot be opened.
    r.sent.clear();
    w.list.setCurrentRow(2);
    EXPECT_EQ(midi.playSelectedMidi().outcome, MciOutcome::CannotOpenFile);
    EXPECT_EQ(r.sent, std::vector<std::string>({ "Close PlayingMIDI" }));
    EXPECT_EQ(w.state.soundLength, 0);
    EXPECT_EQ(w.state.soundFileSize, 0);
    EXPECT_EQ(w.state.loadedIndex, 2);

    // Notices: only a successful end with loop checked replays.
    r.sent.clear();
    using enum MidiNotice;
    for (MidiNotice notice : { Successful, Superseded, Aborted, Failure })
        midi.mciNotify(notice);
    w.loop.setChecked(true);
    for (MidiNotice notice : { Superseded, Aborted, Failure, Successful })
        midi.mciNotify(notice);
    EXPECT_EQ(r.sent, std::vector<std::string>({ "Play PlayingMIDI From 0 notify" }));

    r.sent.clear();
    EXPECT_EQ(midi.midiPosition(), 0);
    midi.stopMidi();
    midi.setSlidersEnabled(true);
    EXPECT_TRUE(w.slidersEnabled());
    midi.shutDown();
    EXPECT_EQ(r.sent,
        std::vector<std::string>({ "Status PlayingMIDI Position", "STOP PlayingMIDI",
            "STOP PlayingMIDI", "CLOSE PlayingMIDI" }));
}

TEST(MidiPlayback, ShutdownWithNothingOpened)
{
    Window w({});
    Recorder r;
    MidiPlayback midi(w.state, r, w.controls(), {});
    midi.shutDown();
    EXPECT_EQ(r.sent, std::vector<std::string>({ "STOP PlayingMIDI", "CLOSE PlayingMIDI" }));
}

// A pick the layer cannot open says why, leaves nothing open and the panel on the device
// line, and is not retried when picked again. Needs no SoundFont: files are checked first.
TEST(MidiPlayback, FailedOpenLeavesNothingOpen)
{
    const std::string folder = g_dir->path();
    fixture::writeFile(folder + "/corrupt.mid", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 });
    fixture::writeFile(
        folder + "/broken.wav", { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E' });
    const struct {
        const char* name;
        MciOutcome outcome;
    } cases[] = {
        { "missing.mid", MciOutcome::CannotOpenFile }, { "corrupt.mid", MciOutcome::InvalidFile },
        { "broken.wav", MciOutcome::InvalidFile }, // under "/M"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w({ folder + "/" + c.name });
        RealChannel channel;
        MidiPlayback midi(w.state, channel, w.controls(), [&] { ++w.infoPanelUpdates; });
        w.state.soundFileSize = 1; // whatever played before
        w.list.setCurrentRow(0);
        const MidiOpenResult result = midi.playSelectedMidi();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_FALSE(result.why.empty());
        EXPECT_EQ(w.state.soundFileSize, 0);
        EXPECT_EQ(w.state.soundLength, 0);
        EXPECT_EQ(w.infoPanelUpdates, 1);
        EXPECT_EQ(
            std::count(channel.sent.begin(), channel.sent.end(), "Play PlayingMIDI From 0 notify"),
            0);
        EXPECT_EQ(
            mci::sendString("status PlayingMIDI mode", nullptr).code, mci::Error::UnknownDevice);

        channel.sent.clear();
        EXPECT_TRUE(midi.playSelectedMidi().opened());
        EXPECT_EQ(channel.sent, std::vector<std::string>({ "Play PlayingMIDI From 0 notify" }));
        EXPECT_EQ(w.state.soundFileSize, 0);
        midi.shutDown();
    }
}

// One file picked with loop on, playing through the real layer.
struct LoopedPlay {
    explicit LoopedPlay(const std::string& path)
        : w({ path })
        , midi(w.state, channel, w.controls(), {})
    {
        channel.onNotice = [this](MidiNotice notice) { midi.mciNotify(notice); };
        w.loop.setChecked(true);
        w.list.setCurrentRow(0);
        midi.playSelectedMidi();
    }
    Window w;
    RealChannel channel;
    MidiPlayback midi;
};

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
    }
    std::string path;
};

TEST_F(RealLayer, LoopReplaysWithinOnePeriod)
{
    LoopedPlay play(path);
    auto& [w, channel, midi] = play;
    EXPECT_EQ(w.state.soundLength, 500);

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
    const auto plays
        = std::count(channel.sent.begin(), channel.sent.end(), "Play PlayingMIDI From 0 notify");
    EXPECT_EQ(plays, 3); // the pick, and a replay at 500 ms and at 1000 ms
    midi.shutDown();
}

TEST_F(RealLayer, StopAbortsAndDoesNotReplay)
{
    LoopedPlay play(path);
    auto& [w, channel, midi] = play;
    std::vector<float> out;
    layer::render(out, layer::framesOf(200));
    EXPECT_GT(midi.midiPosition(), 150);
    midi.stopMidi();
    layer::render(out, layer::framesOf(1000));
    EXPECT_EQ(channel.notices, std::vector<MidiNotice>({ MidiNotice::Aborted }));
    EXPECT_EQ(
        std::count(channel.sent.begin(), channel.sent.end(), "Play PlayingMIDI From 0 notify"), 1);
    // The stop releases the note; after its tail nothing sounds again.
    EXPECT_LT(layer::peak(out, layer::framesOf(900), layer::framesOf(1200)),
        1e-3 * layer::peak(out, 0, layer::framesOf(200)));
    midi.shutDown();
    EXPECT_EQ(mci::sendString("status PlayingMIDI mode", nullptr).code, mci::Error::UnknownDevice);
}

int main(int argc, char** argv)
{
    layer::Process<QApplication> process(argc, argv);
    g_dir = &process.dir;
    ::testing::InitGoogleTest(&argc, argv);
    layer::closeAllAfterEachTest();
    return RUN_ALL_TESTS();
}
