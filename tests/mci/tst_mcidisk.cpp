// End to end through SDL's disk driver: a MIDI file opened and played by command strings is
// heard in the captured device output, and its end notice arrives.

#include "CloseAll.h"
#include "LayerHelpers.h"
#include "MidiFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {
// Points at the directory that main keeps on its stack; it is null until main sets it, so it must
// not be used before RUN_ALL_TESTS.
const testsupport::TempDir* g_dir = nullptr;
}

TEST(MciDisk, MidiReachesTheDeviceAndEnds)
{
    const std::string path = g_dir->path() + "/disk test.mid";
    fixture::writeFile(path, fixture::oneNote(400));
    layer::NoticeCatcher catcher;
    if (!layer::haveTestSoundFont())
        GTEST_SKIP() << "test SoundFont not installed";
    const mci::Result open = mci::sendString("open \"" + path + "\" alias d", nullptr);
    ASSERT_EQ(open.code, mci::Error::Ok);
    ASSERT_EQ(mci::sendString("play d from 0 notify", &catcher).code, mci::Error::Ok);
    ASSERT_TRUE(audio::Engine::instance().isOpen());

    QElapsedTimer clock;
    clock.start();
    // The wait ends at the first notice or after 20 s of real time, so a lost notice fails the
    // comparison below instead of hanging the test.
    while (catcher.codes.empty() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    EXPECT_EQ(catcher.codes, std::vector<int>({ 1 }));
    mci::sendString("close d", nullptr);
    // The format has to be known to read the raw bytes, so it is taken before the engine is
    // closed; the capture is opened only after that close, when playback no longer adds to it.
    const audio::DeviceFormat format = audio::Engine::instance().format();
    audio::Engine::instance().close();

    // The disk driver writes the device format as it is; look for the note's level in it.
    std::ifstream in(g_dir->path() + "/capture.raw", std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double peak = 0;
    // Bytes per sample: 16 bits give 2, 32 bits give 4. The loop bound drops an incomplete sample
    // at the end of the file. A width that no branch handles leaves v at 0, so the peak check
    // fails.
    const std::size_t width = std::size_t(format.bits / 8);
    for (std::size_t i = 0; i + width <= raw.size(); i += width) {
        double v = 0;
        if (format.isFloat && width == 4) {
            float f;
            std::memcpy(&f, raw.data() + i, 4);
            v = f;
        } else if (width == 2) {
            int16_t s;
            std::memcpy(&s, raw.data() + i, 2);
            // Dividing by the magnitude of the most negative value puts integer samples on the
            // float scale: 16384 becomes 0.5.
            v = s / 32768.0;
        } else if (width == 4) {
            int32_t s;
            std::memcpy(&s, raw.data() + i, 4);
            v = s / 2147483648.0;
        }
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.02);
}

int main(int argc, char** argv)
{
    // Declared before the application object, so the directory outlives it. The SDL variables must
    // be in place before a test first opens the audio device.
    testsupport::TempDir dir;
    g_dir = &dir;
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir / "capture.raw").c_str(), 1);
    QCoreApplication app(argc, argv);
    mci::setSoundFontPath(layer::testSoundFont());
    ::testing::InitGoogleTest(&argc, argv);
    layer::closeAllAfterEachTest();
    return RUN_ALL_TESTS();
}
