// Disc images through the player's open path: what each form's sheet lays out, names found
// whatever their case, and images made to break a reader refused in time.

#include "CraftedImages.h"
#include "DiscImage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

using namespace cdaudio;
using namespace discimage;

namespace {

class CdImageTest : public ::testing::Test {
protected:
    testsupport::TempDir dir { "sonavo-cdimage" };
    CdPlayer player { CdPlayer::Output::Manual };
};

// A cue sheet may keep each track in a file of its own (a WAV among them), put silence before a
// track that no file holds, and start a track's index 1 after a pregap inside its file.
TEST_F(CdImageTest, CueSheetsNameSeveralFilesAndGaps)
{
    const Image one = make(dir.path(), "one", { { 30 } });
    const Image two = make(dir.path(), "two", { { 45 } }, Form::TocWav);
    const Image three = make(dir.path(), "three", { { 60 } });
    std::ofstream(dir / "disc.cue")
        << "REM made by the tests\n"
        << "FILE \"one.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
        << "FILE \"two.wav\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:00:10\n"
        << "    INDEX 01 00:00:00\n"
        << "FILE \"three.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"
        << "  TRACK 04 AUDIO\n    INDEX 00 00:00:20\n    INDEX 01 00:00:25\n";
    player.open(dir / "disc.cue");
    ASSERT_EQ(player.tracks(), 4);
    player.setTimeFormat(TimeFormat::Milliseconds);
    struct Case {
        int track;
        uint32_t startMs;
        uint32_t lengthMs;
        const Image* file;
        int64_t fromFrame; // of the file's one track
    };
    const Case cases[] = {
        { 1, 0, 400 + 133, &one, 0 }, // up to the silence before track 2
        { 2, 533, 600, &two, 0 },
        { 3, 1133, 333, &three, 0 }, // up to track 4's index 1, its pregap included
        { 4, 1466, 466, &three, 25 * kFrames },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        EXPECT_EQ(player.trackPosition(c.track), c.startMs);
        EXPECT_EQ(player.trackLength(c.track), c.lengthMs);
        player.setTimeFormat(TimeFormat::Tmsf);
        player.setStartPos(makeTmsf(c.track, 0, 0, 0));
        ASSERT_TRUE(player.play());
        EXPECT_TRUE(sameFrames(render(player, 1024), 0, c.file->expected(1, c.fromFrame, 1024)));
        player.stop();
        player.setTimeFormat(TimeFormat::Milliseconds);
    }
    // The end of track 1 runs into the silence before track 2.
    player.setTimeFormat(TimeFormat::Tmsf);
    player.setStartPos(makeTmsf(1, 0, 0, 29));
    ASSERT_TRUE(player.play());
    const std::vector<float> out = render(player, 11 * kFrames + 1024);
    EXPECT_TRUE(sameFrames(out, 0, one.expected(1, 29 * kFrames, kFrames)));
    EXPECT_TRUE(std::all_of(out.begin() + 2 * kFrames, out.begin() + 2 * 11 * kFrames,
        [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(sameFrames(out, 11 * kFrames, two.expected(1, 0, 1024)));
}

// Each gets the message a missing image gets, in time, and leaves no file behind.
TEST_F(CdImageTest, CraftedImagesAreRefused)
{
    const std::string temporary = dir / "tmp";
    std::filesystem::create_directory(temporary);
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    int n = 0;
    for (const crafted::Case& c : crafted::cases()) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir / ("case" + std::to_string(n++));
        std::filesystem::create_directory(folder);
        const std::string path = crafted::write(folder, c);
        auto opening = std::async(std::launch::async, [&] {
            try {
                player.open(path);
                return std::string("opened");
            } catch (const CdError& e) {
                return std::string(e.what());
            }
        });
        if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the open hangs";
            std::_Exit(1); // the thread cannot be ended
        }
        const std::string message = opening.get();
        EXPECT_EQ(message.rfind("Cannot read the disc image " + path, 0), 0u) << message;
        EXPECT_FALSE(player.isOpen());
        EXPECT_TRUE(std::filesystem::is_empty(temporary));
    }
    before ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
}

// A sheet names its sound as the system that burned it spelled it; the file is found whatever
// the case of its letters, or as the sheet's own name with .bin when the name is gone.
TEST_F(CdImageTest, UpperCaseNamesOpen)
{
    struct Case {
        const char* sheet; // the image's file name
        const char* named; // what its FILE line says
        const char* sound; // the sound file's name on disk
    };
    const Case cases[] = {
        { "DISC.CUE", "DISC.BIN", "DISC.BIN" },
        { "DISC.CUE", "disc.bin", "DISC.BIN" },
        { "disc.cue", "DISC.BIN", "disc.bin" },
        { "Disc.Cue", "old name.bin", "DISC.bin" },
        { "DISC.TOC", "disc.raw", "DISC.RAW" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet + std::string(" naming ") + c.named + " beside " + c.sound);
        const std::string folder = dir / ("case" + std::to_string(n++));
        std::filesystem::create_directory(folder);
        const bool toc = std::string(c.sheet).ends_with("TOC");
        const Image image = make(folder, "made", { { 30 }, { 45 } }, toc ? Form::Toc : Form::Cue);
        std::ifstream in(image.path);
        std::string sheet((std::istreambuf_iterator<char>(in)), {});
        for (std::size_t at; (at = sheet.find("made.bin")) != std::string::npos;)
            sheet.replace(at, 8, c.named);
        std::ofstream(folder + "/" + c.sheet) << sheet;
        std::filesystem::rename(folder + "/made.bin", folder + "/" + c.sound);
        player.open(folder + "/" + c.sheet);
        EXPECT_EQ(player.tracks(), 2);
        player.setStartPos(makeTmsf(2, 0, 0, 0));
        ASSERT_TRUE(player.play());
        EXPECT_TRUE(sameFrames(render(player, 1024), 0, image.expected(2, 0, 1024)));
        player.close();
    }
}

} // namespace
