// The SoundFont is read only once MIDI is wanted, and then only as far as the presets in use
// need it. One process, one load: the order of these tests is the order of a session.

#include "LayerHelpers.h"
#include "MidiFixture.h"
#include "support/ResidentMemory.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const testsupport::TempDir* g_dir = nullptr;

} // namespace

TEST(SoundFont, ChoosingItReadsNothingUntilMidiIsWanted)
{
    mci::setSoundFontPath(layer::testSoundFont());
    EXPECT_FALSE(midi::SynthHost::instance().loadingStarted());
    EXPECT_EQ(mci::testing::soundFontLoads(), 0);
}

TEST(SoundFont, OnlyThePresetsInUseBecomeResident)
{
    struct stat st;
    if (::stat(layer::testSoundFont().c_str(), &st) != 0)
        GTEST_SKIP() << "test SoundFont not installed";
    const long before = testsupport::residentKiB();
    mci::preloadSoundFont();
    EXPECT_TRUE(midi::SynthHost::instance().loadingStarted());
    ASSERT_TRUE(layer::haveTestSoundFont());

    // A song on one preset plays, sounding.
    const std::string path = g_dir->path() + "/one.mid";
    fixture::writeFile(path, fixture::solo(1, 40, 100));
    ASSERT_EQ(mci::sendString("open \"" + path + "\" alias one", nullptr).code, mci::Error::Ok);
    mci::sendString("play one from 0", nullptr);
    std::vector<float> out;
    layer::render(out, layer::framesOf(500));
    EXPECT_GT(layer::peak(out, 0, out.size() / 2), 0.05);
    mci::sendString("close one", nullptr);

    // What is resident is a fraction of a large SoundFont (a small one is all overhead).
    const long grownKiB = testsupport::residentKiB() - before;
    const long fileKiB = long(st.st_size / 1024);
    if (fileKiB < 50 * 1024)
        GTEST_SKIP() << "SoundFont too small to tell (" << fileKiB << " KiB)";
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "resident memory means nothing under ThreadSanitizer";
#endif
    EXPECT_LT(grownKiB, fileKiB / 2) << "grew " << grownKiB << " KiB";
}

int main(int argc, char** argv)
{
    testsupport::TempDir dir;
    g_dir = &dir;
    QCoreApplication app(argc, argv);
    mci::testing::setManualRendering(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
