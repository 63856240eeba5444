// One sound through the real engine and SDL's disk driver, found byte for byte in the capture.
// The disk driver with no delay runs faster than real time and writes silence between sounds.

#include "AudioFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace audiotest;

namespace {

// The bytes a disk device wrote; the file starts anew each time the device opens.
std::vector<uint8_t> readCapture(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

template <class Pred> bool waitFor(Pred done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Sets up the disk driver writing to `capture` about twice as fast as real time, so the
// file stays small while a test waits on the idle timeout.
void useDiskDevice(const std::filesystem::path& capture)
{
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIODELAY", "5", 1);
    ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
}

// Stereo 16-bit noise with no sample 0, so the sound stands out of the silence around it.
std::vector<uint8_t> noise16(std::size_t frames, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(-30000, 30000);
    return stereo16(frames, [&](std::size_t) { return std::pair { d(gen) | 1, d(gen) | 1 }; });
}

} // namespace

TEST(DiskCapture, OneShotSoundComesOutExactly)
{
    const testsupport::TempDir dir { "sonavo-audio" };
    const std::string capture = dir / "capture.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);

    audio::Engine& engine = audio::Engine::instance();
    ASSERT_TRUE(engine.open());
    EXPECT_TRUE(engine.open()); // once per process: the first result
    const audio::DeviceFormat f = engine.format();
    EXPECT_EQ(f.rate, 44100);
    EXPECT_EQ(f.bits, 16);
    EXPECT_EQ(f.channels, 2);
    EXPECT_FALSE(f.isFloat);

    const std::vector<uint8_t> data = noise16(4410, 7);
    {
        auto b = makeBuffer(pcm(2, 44100, 16), data);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->play(false));
        EXPECT_TRUE(waitFor([&] { return !b->isPlaying(); }, std::chrono::seconds(10)));
        EXPECT_EQ(b->position(), 0u);
    }
    engine.close();
    EXPECT_FALSE(engine.isOpen());

    const std::vector<uint8_t> bytes = readCapture(capture);
    ASSERT_GT(bytes.size(), data.size());
    const auto at = std::search(bytes.begin(), bytes.end(), data.begin(), data.end());
    ASSERT_NE(at, bytes.end()) << "the sound is not in the " << bytes.size() << "-byte capture";
    EXPECT_EQ((at - bytes.begin()) % 4, 0); // frame-aligned
    // Silence on both sides of it.
    EXPECT_TRUE(std::all_of(bytes.begin(), at, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(
        at + std::ptrdiff_t(data.size()), bytes.end(), [](uint8_t v) { return v == 0; }));
}

// The main thread works every control while the device callback mixes: for the thread
// sanitizer build, and so that no command sequence wedges a buffer.
TEST(DiskCapture, ControlsWhileTheDevicePlays)
{
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    audio::Engine& engine = audio::Engine::instance();
    ASSERT_TRUE(engine.open());

    std::mt19937 gen(11);
    const std::vector<uint8_t> tone = sine16(22050, 440, 22050, 0.5);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        // At the device's rate the first rate change builds the resampler mid-sound.
        auto b = makeBuffer(pcm(2, rounds % 2 ? 44100 : 22050, 16), tone);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->play(true));
        for (int i = 0; i < 200; ++i) {
            switch (gen() % 7) {
            case 0:
                b->setVolume(-int32_t(gen() % 10001));
                break;
            case 1:
                b->setPan(int32_t(gen() % 20001) - 10000);
                break;
            case 2:
                b->setRate(int32_t(100 + gen() % 99901));
                break;
            case 3:
                b->setPosition(gen() % tone.size());
                break;
            case 4:
                b->stop();
                break;
            case 5:
                b->play(gen() % 2 == 0);
                break;
            default:
                EXPECT_LT(b->position(), tone.size());
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ++rounds;
    }
    // A short one-shot still ends by itself afterwards.
    auto b = makeBuffer(pcm(2, 44100, 16), sine16(441, 440, 44100, 0.5));
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->play(false));
    EXPECT_TRUE(waitFor([&] { return !b->isPlaying(); }, std::chrono::seconds(10)));
    EXPECT_GT(rounds, 0);
    engine.close();
}

// Once nothing has played for the idle timeout the device closes; the next play opens it
// again at the same format and sounds from where the buffer stands.
TEST(DiskCapture, IdleDeviceClosesAndThePlayAfterItSoundsAsBefore)
{
    const std::filesystem::path dir
        = std::filesystem::temp_directory_path() / ("sonavo_idle_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path capture = dir / "capture.raw";
    useDiskDevice(capture);
    audio::Engine& engine = audio::Engine::instance();
    engine.setIdleTimeout(std::chrono::milliseconds(150));
    ASSERT_TRUE(engine.open());
    const audio::DeviceFormat before = engine.format();

    const std::vector<uint8_t> data = noise16(2205, 5);
    auto b = makeBuffer(pcm(2, 44100, 16), data);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->play(false));
    ASSERT_TRUE(waitFor([&] { return !b->isPlaying(); }, std::chrono::seconds(10)));
    b->setPosition(4000); // a stopped buffer's position outlasts the device
    ASSERT_TRUE(waitFor([&] { return !engine.isRunning(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(engine.isOpen());
    const audio::DeviceFormat idle = engine.format();
    EXPECT_EQ(idle.rate, before.rate);
    EXPECT_EQ(idle.bits, before.bits);
    EXPECT_EQ(idle.channels, before.channels);
    EXPECT_EQ(b->position(), 4000u);

    ASSERT_TRUE(b->play(false));
    EXPECT_TRUE(engine.isRunning());
    ASSERT_TRUE(waitFor([&] { return !b->isPlaying(); }, std::chrono::seconds(10)));
    engine.close();
    engine.setIdleTimeout(audio::Engine::kDefaultIdleTimeout);

    const std::vector<uint8_t> bytes = readCapture(capture);
    std::filesystem::remove_all(dir);
    const auto at = std::search(bytes.begin(), bytes.end(), data.begin() + 4000, data.end());
    ASSERT_NE(at, bytes.end()) << "the rest of the sound is not in the reopened capture";
    EXPECT_TRUE(std::all_of(bytes.begin(), at, [](uint8_t v) { return v == 0; }));
}

// A sound that plays silence is still playing: the device stays and the position moves on.
TEST(DiskCapture, SilencePlayingKeepsTheDevice)
{
    useDiskDevice("/dev/null");
    audio::Engine& engine = audio::Engine::instance();
    engine.setIdleTimeout(std::chrono::milliseconds(60));
    ASSERT_TRUE(engine.open());
    const std::size_t frames = 44100 * 60;
    auto b = makeBuffer(pcm(1, 44100, 8), std::vector<uint8_t>(frames, 0x80));
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->play(false));
    std::size_t last = b->position();
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_TRUE(engine.isRunning());
        EXPECT_GT(b->position(), last);
        last = b->position();
    }
    b->stop();
    EXPECT_TRUE(waitFor([&] { return !engine.isRunning(); }, std::chrono::seconds(5)));
    engine.close();
    engine.setIdleTimeout(audio::Engine::kDefaultIdleTimeout);
}

// The open begun ahead at start is the open: open() gives its result, and a close or a play
// that comes while it still runs waits for it rather than racing it.
TEST(DiskCapture, AnOpenBegunAheadIsTheOpen)
{
    useDiskDevice("/dev/null");
    audio::Engine& engine = audio::Engine::instance();
    for (bool playFirst : { true, false }) {
        SCOPED_TRACE(playFirst ? "opened, then a play" : "closed before any open");
        engine.openAhead();
        engine.openAhead(); // one opener at a time
        if (!playFirst) {
            engine.close();
            EXPECT_FALSE(engine.isOpen());
            continue;
        }
        ASSERT_TRUE(engine.open());
        EXPECT_TRUE(engine.isOpen());
        EXPECT_EQ(engine.format().channels, 2);
        auto b = makeBuffer(pcm(2, 44100, 16), noise16(441, 3));
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->play(false));
        EXPECT_TRUE(waitFor([&] { return !b->isPlaying(); }, std::chrono::seconds(10)));
        engine.openAhead(); // after open(): nothing
        engine.close();
    }
}
