// The CD player through the real engine and SDL's disk driver: what it writes is what the disc
// image holds, byte for byte. The driver runs faster than real time.

#include "DiscImage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

using namespace cdaudio;
using namespace discimage;

namespace {

std::vector<uint8_t> bytesOf(const std::vector<float>& frames)
{
    std::vector<uint8_t> out;
    for (float v : frames) {
        const auto s = uint16_t(int16_t(std::lround(v * 32768.0f)));
        out.push_back(uint8_t(s & 0xFF));
        out.push_back(uint8_t(s >> 8));
    }
    return out;
}

// `bytes` (16-bit stereo frames) without its silent frames.
std::vector<uint8_t> sounding(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        if (bytes[i] | bytes[i + 1] | bytes[i + 2] | bytes[i + 3])
            out.insert(out.end(), bytes.begin() + std::ptrdiff_t(i),
                bytes.begin() + std::ptrdiff_t(i + 4));
    }
    return out;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool waitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class CdDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        // About six times real time: fast, and still slower than the reader even under the
        // sanitizers, so the capture has no gaps.
        ::setenv("SDL_DISKAUDIODELAY", delayMs(), 1);
        ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        ASSERT_TRUE(audio::Engine::instance().open());
        ASSERT_EQ(audio::Engine::instance().format().rate, 44100);
    }
    void TearDown() override { audio::Engine::instance().close(); }
    virtual const char* delayMs() const { return "2"; }

    std::vector<uint8_t> captured()
    {
        audio::Engine::instance().close();
        std::ifstream in(capture, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }

    testsupport::TempDir dir { "sonavo-cd-disk" };
    std::string capture = dir / "capture.raw";
};

class CdDiskFormTest : public CdDiskTest, public ::testing::WithParamInterface<Form> { };

TEST_P(CdDiskFormTest, ATrackPlaysBitExactlyAndASeekJumpsInsideIt)
{
    {
        const Form form = GetParam();
        const Image image = make(dir.path(), "tones", { { 40 }, { 75 }, { 50 } }, form);
        CdPlayer player;
        player.open(image.path);

        // A click on track 2 plays it from its first sample to the end of the disc.
        player.setStartPos(makeTmsf(2, 0, 0, 0));
        ASSERT_TRUE(player.play());
        ASSERT_TRUE(waitFor([&] { return player.mode() == Mode::Stopped; }));
        // A seek to the middle of track 3 while track 1 plays.
        player.setStartPos(1);
        ASSERT_TRUE(player.play());
        player.setPosition(makeTmsf(3, 0, 0, 25));
        ASSERT_TRUE(player.play());
        ASSERT_TRUE(waitFor([&] { return player.mode() == Mode::Stopped; }));
        player.close();

        // The driver runs faster than real time, so a reader held up by a busy machine may
        // leave silent periods: the sound is compared with silent frames taken out on both
        // sides (the paced test below is the one about gaps).
        const std::vector<uint8_t> heard = sounding(captured());
        const std::vector<uint8_t> twoToEnd = sounding(bytesOf(image.expected(2, 0, 75 * kFrames)))
            + sounding(bytesOf(image.expected(3, 0, 50 * kFrames)));
        ASSERT_GE(heard.size(), twoToEnd.size());
        EXPECT_TRUE(std::equal(twoToEnd.begin(), twoToEnd.end(), heard.begin()))
            << "the capture does not start with tracks 2 and 3";

        // Then the start of track 1, up to the seek, and the second half of track 3.
        const std::vector<uint8_t> seek
            = sounding(bytesOf(image.expected(3, 25 * kFrames, 25 * kFrames)));
        ASSERT_GE(heard.size(), twoToEnd.size() + seek.size());
        EXPECT_TRUE(std::equal(seek.rbegin(), seek.rend(), heard.rbegin()))
            << "the capture does not end with the second half of track 3";
        const std::vector<uint8_t> one = sounding(bytesOf(image.expected(1, 0, 40 * kFrames)));
        const auto between = heard.begin() + std::ptrdiff_t(twoToEnd.size());
        const auto jumped = heard.end() - std::ptrdiff_t(seek.size());
        ASSERT_LE(std::size_t(jumped - between), one.size());
        EXPECT_TRUE(std::equal(between, jumped, one.begin())) << "not track 1 before the seek";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryImageForm, CdDiskFormTest,
    ::testing::Values(Form::Cue, Form::Toc, Form::TocWav, Form::Nero),
    [](const auto& info) { return std::string(nameOf(info.param)); });

// At the device's own pace, a seek while the ring is full of the old place plays on from the
// new place without a gap: the reader refills as soon as the old sectors are dropped.
class CdDiskPacedTest : public CdDiskTest {
    const char* delayMs() const override { return "11"; } // 512 frames last 11.6 ms
};

TEST_F(CdDiskPacedTest, ASeekAtTheDevicesPacePlaysOnWithoutAGap)
{
    const Image image = make(dir.path(), "pace", { { 10 * 75 } });
    CdPlayer player;
    player.open(image.path);
    ASSERT_TRUE(player.play());
    // Between two of the reader's top-ups, so the ring has a few free sectors for the new place
    // and many of the old one.
    ASSERT_TRUE(waitFor([&] { return player.place().positionInTrackMs >= 300; }));
    player.setStartPos(makeTmsf(1, 0, 6, 0));
    ASSERT_TRUE(player.play());
    // Most of a second played from the new place.
    ASSERT_TRUE(waitFor([&] { return player.place().positionInTrackMs >= 6800; }))
        << "the seek did not play on";
    player.close();

    // From the first frames of second 6 on, the capture holds the image's frames unbroken.
    const std::vector<uint8_t> bytes = captured();
    const std::vector<uint8_t> head = bytesOf(image.expected(1, 6 * 44100, 64));
    const auto at = std::search(bytes.begin(), bytes.end(), head.begin(), head.end());
    ASSERT_NE(at, bytes.end()) << "second 6 never sounded";
    const std::size_t frames = std::min<std::size_t>(std::size_t(bytes.end() - at) / 4, 44100 / 2);
    ASSERT_GT(frames, 44100u / 4) << "the capture ends too soon after the seek";
    const std::vector<uint8_t> want = bytesOf(image.expected(1, 6 * 44100, frames));
    const auto diff = std::mismatch(want.begin(), want.end(), at).first;
    EXPECT_TRUE(diff == want.end())
        << "a gap or a wrong frame " << (diff - want.begin()) / 4 << " frames after the seek";
}

// Every control from the UI thread while the device callback mixes and the reader reads: for
// the thread sanitizer, and so that no sequence wedges the player.
TEST_F(CdDiskTest, ControlsWhileTheDevicePlays)
{
    const Image image = make(dir.path(), "busy", { { 40 }, { 40 }, { 40 } });
    CdPlayer player;
    player.open(image.path);
    std::mt19937 gen(3);
    for (int i = 0; i < 400; ++i) {
        switch (gen() % 9) {
        case 0:
            player.setStartPos(makeTmsf(1 + int(gen() % 3), 0, 0, int(gen() % 40)));
            [[fallthrough]];
        case 1:
            player.play();
            break;
        case 2:
            player.stop();
            break;
        case 3:
            player.pause();
            break;
        case 4:
            player.resume();
            break;
        case 5:
            player.next();
            break;
        case 6:
            player.previous();
            break;
        case 7:
            player.setPosition(makeTmsf(1 + int(gen() % 3), 0, 0, int(gen() % 40)));
            break;
        default:
            std::this_thread::sleep_for(std::chrono::microseconds(gen() % 3000));
            break;
        }
        const Mode mode = player.mode();
        EXPECT_TRUE(mode == Mode::Stopped || mode == Mode::Playing || mode == Mode::Paused);
        const uint32_t position = player.position();
        EXPECT_GE(tmsfTrack(position), 1);
        EXPECT_LE(tmsfTrack(position), 3);
    }
    player.setStartPos(3);
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(waitFor([&] { return player.mode() == Mode::Stopped; }));
    EXPECT_EQ(player.position(), makeTmsf(3, 0, 0, 40));
}

} // namespace
