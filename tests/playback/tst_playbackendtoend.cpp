// What the user hears: the player plays a row through the real engine and SDL's disk driver,
// and the captured output is compared with the file. One case per process, as the engine
// opens its device once per process (see CMakeLists.txt).
#include "PlayerRig.h"
#include "support/Signal.h"

#include "platform/audio/Engine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

using namespace testsupport;

namespace {

struct Capture {
    std::vector<int16_t> samples; // interleaved stereo
    size_t frames() const { return samples.size() / 2; }
    int16_t at(size_t frame, int channel) const { return samples[frame * 2 + channel]; }
};

// Sound frames of a capture: from the first to the last frame above `threshold`.
struct Span {
    size_t first = 0;
    size_t end = 0;
    size_t size() const { return end - first; }
};

Span soundSpan(const Capture& c, int threshold)
{
    Span s;
    bool found = false;
    for (size_t f = 0; f < c.frames(); ++f)
        if (std::abs(c.at(f, 0)) > threshold || std::abs(c.at(f, 1)) > threshold) {
            if (!found)
                s.first = f;
            found = true;
            s.end = f + 1;
        }
    return s;
}

// One channel of frames [first, end) of a capture, in 16-bit units.
std::vector<float> channelOf(const Capture& c, int channel, size_t first, size_t end)
{
    std::vector<float> out;
    for (size_t f = first; f < end; ++f)
        out.push_back(float(c.at(f, channel)));
    return out;
}

class EndToEnd : public ::testing::Test {
protected:
    std::unique_ptr<PlayerRig> rig;
    std::filesystem::path capturePath;
    uintmax_t playedAt = 0; // bytes captured when the sound was played

    void start(const std::map<std::string, Bytes>& files, bool openNow = true)
    {
        rig = std::make_unique<PlayerRig>(files);
        capturePath = rig->folder / "capture.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        setenv("SDL_DISKAUDIOFILE", capturePath.c_str(), 1);
        if (openNow)
            open();
    }

    void open()
    {
        rig->player->openSoundDevice();
        const audio::DeviceFormat f = audio::Engine::instance().format();
        ASSERT_EQ(f.rate, 44100);
        ASSERT_EQ(f.bits, 16);
        ASSERT_EQ(f.channels, 2);
    }

    // Bytes the device has written so far (at least: the driver's writes may be buffered).
    uintmax_t captured() const
    {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(capturePath, error);
        return error ? 0 : size;
    }

    // Waits, up to a deadline, until `done` holds.
    static bool waitUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void play(const std::string& name)
    {
        rig->play(name);
        playedAt = captured();
    }

    // Waits for a one-shot sound to end, or stops a looping one once `loopFrames` frames
    // have been written since it started.
    void finish(uintmax_t loopFrames = 0)
    {
        constexpr uintmax_t kFrame = 4; // 16-bit stereo
        if (loopFrames > 0) {
            ASSERT_TRUE(waitUntil([&] { return captured() >= playedAt + loopFrames * kFrame; }));
            rig->act([](Player& p) { p.stop(); });
        }
        ASSERT_TRUE(waitUntil([&] { return !rig->player->isPlaying(); }));
        // Some silence after the end, so the resampler's tail is in the capture too.
        const uintmax_t end = captured();
        ASSERT_TRUE(waitUntil([&] { return captured() >= end + 2048 * kFrame; }));
        rig->player->shutDown();
    }

    Capture capture()
    {
        Capture c;
        std::ifstream in(capturePath, std::ios::binary);
        in.seekg(0, std::ios::end);
        const auto bytes = size_t(in.tellg());
        in.seekg(0);
        c.samples.resize(bytes / 2);
        in.read(reinterpret_cast<char*>(c.samples.data()), std::streamsize(c.samples.size() * 2));
        return c;
    }
};

std::vector<int16_t> asSamples(const Bytes& pcm16)
{
    std::vector<int16_t> s(pcm16.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(pcm16[2 * i] | (pcm16[2 * i + 1] << 8));
    return s;
}

TEST_F(EndToEnd, UnityIsBitExact)
{
    const Bytes samples = sine16(8000, 2, 44100, 1000, 30000);
    start({ { "tone.wav", pcmFile(2, 44100, 16, samples) } });
    play("tone");
    finish();
    const Capture c = capture();
    const Span s = soundSpan(c, 0);
    ASSERT_EQ(s.size(), 8000u);
    const std::vector<int16_t> expected = asSamples(samples);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), c.samples.begin() + s.first * 2));
}

TEST_F(EndToEnd, FullRightPanSilencesTheLeft)
{
    const Bytes samples = sine16(8000, 2, 44100, 1000, 30000);
    start({ { "tone.wav", pcmFile(2, 44100, 16, samples) } });
    rig->act([](Player& p) { p.setPan(10000); });
    play("tone");
    finish();
    const Capture c = capture();
    const Span s = soundSpan(c, 0);
    ASSERT_GE(s.size(), 8000u);
    // Past any ramp of the first few milliseconds, the left side is silent.
    int leftPeak = 0;
    for (size_t f = s.first + 1000; f < c.frames(); ++f)
        leftPeak = std::max(leftPeak, std::abs(int(c.at(f, 0))));
    EXPECT_LE(leftPeak, 1);
    EXPECT_NEAR(rms(channelOf(c, 1, s.first + 1000, s.first + 8000)), 30000 / std::sqrt(2.0), 300);
}

TEST_F(EndToEnd, VolumeAtTheBottomIsFiftyDecibelsDown)
{
    const Bytes samples = sine16(8000, 2, 44100, 1000, 30000);
    start({ { "tone.wav", pcmFile(2, 44100, 16, samples) } });
    rig->act([](Player& p) { p.setVolume(Player::kVolumeMin); });
    ASSERT_EQ(rig->player->state().volumeMillibels, -5000);
    play("tone");
    finish();
    const Capture c = capture();
    const Span s = soundSpan(c, 0);
    ASSERT_GT(s.size(), 7000u);
    // Measured past any ramp at the start.
    const double ratio
        = rms(channelOf(c, 0, s.first + 2000, s.first + 7000)) / (30000 / std::sqrt(2.0));
    EXPECT_NEAR(20 * std::log10(ratio), -50.0, 0.3);
}

TEST_F(EndToEnd, LoopRepeatsSampleExactly)
{
    // 1001 frames: a period that no block size divides.
    const Bytes samples = sine16(1001, 2, 44100, 997, 25000);
    start({ { "loop.wav", pcmFile(2, 44100, 16, samples) } });
    rig->act([](Player& p) { p.setLooping(true); });
    play("loop");
    // The repeats below, with room for the driver's buffering.
    finish(8 * 1001);
    const Capture c = capture();
    const Span s = soundSpan(c, 0);
    const std::vector<int16_t> expected = asSamples(samples);
    const size_t repeats = s.size() / 1001;
    ASSERT_GE(repeats, 3u);
    for (size_t r = 0; r < repeats; ++r)
        ASSERT_TRUE(std::equal(
            expected.begin(), expected.end(), c.samples.begin() + (s.first + r * 1001) * 2))
            << "repeat " << r;
}

TEST_F(EndToEnd, DoubleRateHalvesTheDurationAndDoublesThePitch)
{
    const Bytes samples = sine16(22050, 2, 22050, 441, 25000); // 1 s at 22050 Hz
    // The rate is set between the load and the device's start, so the sound plays at double
    // rate from its first sample. The sound is stopped before the device starts, so no
    // period of it can be rendered before it is played again from the start.
    start({ { "tone.wav", pcmFile(2, 22050, 16, samples) } }, false);
    rig->play("tone");
    rig->act([](Player& p) { p.stop(); });
    rig->act([](Player& p) { p.setRate(44100); });
    open();
    play("tone");
    finish();
    const Capture c = capture();
    const Span s = soundSpan(c, 1000);
    EXPECT_NEAR(double(s.size()), 22050.0, 22050 * 0.01);
    EXPECT_NEAR(frequencyOf(channelOf(c, 0, s.first, s.end), 44100), 882.0, 882 * 0.01);
}

TEST_F(EndToEnd, EightBitMonoAtElevenKilohertzKeepsItsPitch)
{
    const Bytes samples = sine8(11025, 11025, 441, 100); // 1 s
    start({ { "mono8.wav", pcmFile(1, 11025, 8, samples) } });
    play("mono8");
    finish();
    const Capture c = capture();
    const Span s = soundSpan(c, 1000);
    EXPECT_NEAR(double(s.size()), 44100.0, 44100 * 0.01);
    EXPECT_NEAR(frequencyOf(channelOf(c, 0, s.first, s.end), 44100), 441.0, 441 * 0.01);
    // Mono reaches both sides alike.
    for (size_t f = s.first; f < s.end; f += 97)
        ASSERT_EQ(c.at(f, 0), c.at(f, 1)) << f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
