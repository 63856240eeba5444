// The channel to the media layer: how replies read as numbers, how the real layer's failures
// come back as outcomes with the layer's own words, and its completion notices arriving from
// the event loop, never from inside a command.
#include "../mci/CloseAll.h"
#include "../mci/LayerHelpers.h"
#include "../mci/MidiFixture.h"
#include "support/WavWriter.h"

#include "midi/PlatformLayerChannel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <climits>

namespace {

const testsupport::TempDir* g_dir = nullptr;

// The platform channel with the notices it told.
struct Channel : PlatformLayerChannel {
    std::vector<LayerNotice> notices;
    Channel()
    {
        setNoticeHandler([this](LayerNotice notice) { notices.push_back(notice); });
    }
};

} // namespace

TEST(LayerChannel, replyAsNumber)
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

// Needs no SoundFont: files are checked first.
TEST(LayerChannel, FailedOpensSayWhy)
{
    const std::string folder = g_dir->path();
    fixture::writeRefusedFiles(folder);
    const struct {
        const char* name;
        LayerOutcome outcome;
    } cases[] = {
        { "missing.mid", LayerOutcome::CannotOpenFile },
        { "corrupt.mid", LayerOutcome::InvalidFile },
        { "broken.wav", LayerOutcome::InvalidFile },
    };
    Channel channel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LayerReply reply
            = channel.sendCommand("Open \"" + folder + "/" + c.name + "\" Alias PlayingMIDI");
        EXPECT_EQ(reply.outcome, c.outcome);
        EXPECT_FALSE(reply.why.empty());
        EXPECT_EQ(channel.sendString("Status PlayingMIDI Mode"), std::string());
    }
    // A command the layer does not know fails with its words too.
    const LayerReply unknown = channel.sendCommand("Frobnicate PlayingMIDI");
    EXPECT_EQ(unknown.outcome, LayerOutcome::Failed);
    EXPECT_FALSE(unknown.why.empty());
}

TEST(LayerChannel, NoticesArriveFromTheEventLoop)
{
    const std::string path = g_dir->path() + "/beep.wav";
    testsupport::writeFile(
        path, testsupport::pcmFile(2, 44100, 16, testsupport::sine16(4410, 2, 44100, 441)));
    Channel channel;
    ASSERT_EQ(channel.sendCommand("Open \"" + path + "\" Alias w").outcome, LayerOutcome::Done);

    channel.sendString("Play w From 0 notify");
    channel.sendString("Stop w");
    EXPECT_TRUE(channel.notices.empty());
    layer::deliver();
    EXPECT_EQ(channel.notices, std::vector<LayerNotice>({ LayerNotice::Aborted }));

    // 100 ms played to its end; a notified play replaced by another is superseded.
    channel.notices.clear();
    channel.sendString("Play w From 0 notify");
    channel.sendString("Play w From 0 notify");
    std::vector<float> out;
    layer::render(out, layer::framesOf(300));
    EXPECT_EQ(channel.notices,
        std::vector<LayerNotice>({ LayerNotice::Superseded, LayerNotice::Successful }));
    channel.sendString("Close w");
}

int main(int argc, char** argv)
{
    layer::Process<QCoreApplication> process(argc, argv);
    g_dir = &process.dir;
    ::testing::InitGoogleTest(&argc, argv);
    layer::closeAllAfterEachTest();
    return RUN_ALL_TESTS();
}
