/*
 * Checks how an argument list becomes start options and which arguments are answered with a text
 * instead. A table of argument lists goes through parseCommandLine with a made-up current
 * directory, and every result field is compared with an Expected that states only what departs
 * from its defaults. The other tests use the form that finds the directory itself, then
 * helpOrVersionText with help, version and unrelated arguments. The help test sets XDG_CONFIG_HOME
 * for the whole process and leaves it set.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The table names only what differs from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The member order matters: designated initializers must follow it, and the last row of the table
// fills the members by position. baseDir defaults to empty, so each row has to name one.
struct Expected {
    bool scanSubdirs = false;
    bool useWallpaper = false;
    bool mediaLayerOnly = false;
    bool cdMode = false;
    bool sort = false;
    bool stayOnTop = false;
    std::string baseDir;
    std::string cdDevice;
    bool allFormats = false;
};

} // namespace

TEST(CommandLine, OptionTable)
{
    // No "/" at the end, so the rows can tell the two modes apart: "/SUBDIR" expects one added,
    // while "/cd" alone expects this text unchanged.
    const std::string cwd = "/home/user/Sounds";
    const struct {
        std::vector<std::string> args;
        Expected expected;
    } cases[] = {
        { {}, { .baseDir = "/home/user/Sounds/" } },
        { { "/SUBDIR" }, { .scanSubdirs = true, .baseDir = cwd + "/" } },
        { { "/subdir", "/SuBdIr" }, { .scanSubdirs = true, .baseDir = cwd + "/" } },
        { { "/sort" }, { .sort = true, .baseDir = cwd + "/" } },
        { { "/w" }, { .useWallpaper = true, .baseDir = cwd + "/" } },
        { { "/t" }, { .stayOnTop = true, .baseDir = cwd + "/" } },
        { { "/m" }, { .mediaLayerOnly = true, .baseDir = cwd + "/" } },
        { { "/cd" }, { .mediaLayerOnly = true, .cdMode = true, .baseDir = cwd } },
        { { "/all" }, { .baseDir = cwd + "/", .allFormats = true } },
        { { "/ALL", "/M" }, { .mediaLayerOnly = true, .baseDir = cwd + "/", .allFormats = true } },
        { { "/ALLFORMATS" }, { .baseDir = "/ALLFORMATS/" } },
        // Nothing may be added to an option word: these are folders.
        { { "/SORTED" }, { .baseDir = "/SORTED/" } },
        { { "-SORT" }, { .baseDir = "-SORT/" } },
        { { "/S" }, { .baseDir = "/S/" } },
        { { " /W" }, { .baseDir = " /W/" } },
        // Folders are kept as given, the last one wins, one "/" at the end.
        { { "My Sounds", "/sort", "/data/Drums" }, { .sort = true, .baseDir = "/data/Drums/" } },
        { { "/data/Drums/" }, { .baseDir = "/data/Drums/" } },
        { { "/" }, { .baseDir = "/" } },
        { { "caf\xC3\xA9\xFF" }, { .baseDir = "caf\xC3\xA9\xFF/" } },
        // An empty argument names no folder, so it cannot turn baseDir into "/".
        { { "" }, { .baseDir = cwd + "/" } },
        { { "/data", "" }, { .baseDir = "/data/" } },
        // CD mode: no "/" added; the folder argument names the drive or image.
        { { "/CD", "/data/Music", "/W" },
            { .useWallpaper = true,
                .mediaLayerOnly = true,
                .cdMode = true,
                .baseDir = "/data/Music",
                .cdDevice = "/data/Music" } },
        { { "/dev/sr1", "/cd", "disc.cue" },
            { .mediaLayerOnly = true,
                .cdMode = true,
                .baseDir = "disc.cue",
                .cdDevice = "disc.cue" } },
        { { "/SUBDIR", "/SORT", "/W", "/T", "/M", "x" },
            { true, true, true, false, true, true, "x/", "" } },
    };
    for (const auto& c : cases) {
        // The brackets show where each argument begins and ends, so a failing { " /W" } reads "[
        // /W]" and an empty argument "[]".
        std::string trace;
        for (const auto& a : c.args)
            trace += "[" + a + "] ";
        SCOPED_TRACE(trace);
        // The directory is handed in, so the expected folders do not depend on where the test is
        // run.
        const StartOptions options = parseCommandLine(c.args, cwd);
        EXPECT_EQ(options.scanSubdirs, c.expected.scanSubdirs);
        EXPECT_EQ(options.useWallpaper, c.expected.useWallpaper);
        EXPECT_EQ(options.mediaLayerOnly, c.expected.mediaLayerOnly);
        EXPECT_EQ(options.cdMode, c.expected.cdMode);
        EXPECT_EQ(options.sort, c.expected.sort);
        EXPECT_EQ(options.stayOnTop, c.expected.stayOnTop);
        EXPECT_EQ(options.baseDir, c.expected.baseDir);
        EXPECT_EQ(options.allFormats, c.expected.allFormats);
        // Filled in CD mode by a folder argument. "/cd" alone leaves it empty although baseDir
        // holds the current directory.
        EXPECT_EQ(options.cdDevice, c.expected.cdDevice);
    }
}

TEST(CommandLine, StartsInTheCurrentDirectory)
{
    const StartOptions options = parseCommandLine({});
    std::string cwd = currentDirectory();
    // Must stop here on an empty result: the next step would turn it into "/" and the comparison
    // would be about the root folder.
    ASSERT_FALSE(cwd.empty());
    // In the root folder the text is "/" already, and a second slash would not match baseDir.
    if (!cwd.ends_with('/'))
        cwd += '/';
    EXPECT_EQ(options.baseDir, cwd);
}

TEST(CommandLine, HelpNamesTheSwitchesAndTheSettingsFile)
{
    ::setenv("XDG_CONFIG_HOME", "/nonexistent/sonavo-config", 1);
    // The switch comes first to show that "--help" is found behind other arguments too.
    const auto help = helpOrVersionText({ "/SORT", "--help" });
    ASSERT_TRUE(help);
    // The last word is the settings path under the folder set above, so the text has to be built
    // from the environment at the time of the call.
    for (const char* word : { "/SUBDIR", "/SORT", "/W", "/T", "/M", "/ALL", "AllFormats=1", "/CD",
             "--version", "/nonexistent/sonavo-config/Sonavo.ini" })
        EXPECT_NE(help->find(word), std::string::npos) << word;
}

TEST(CommandLine, VersionStartsWithTheProgramName)
{
    const auto version = helpOrVersionText({ "--version" });
    ASSERT_TRUE(version);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. The space rejects a longer name.
    EXPECT_EQ(version->rfind("Sonavo ", 0), 0u);
}

// Only the exact lower-case options answer early; anything else starts the program.
TEST(CommandLine, OtherArgumentsAnswerNothingEarly)
{
    EXPECT_FALSE(helpOrVersionText({}));
    // "--HELP" and "-H" are close to real options but differ in case or length, so they must yield
    // nothing.
    EXPECT_FALSE(helpOrVersionText({ "/SORT", "--HELP", "-H", "folder" }));
}
