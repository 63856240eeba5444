#include "app/CommandLine.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The table names only what differs from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

struct Expected {
    bool ScanSubdirs = false;
    bool UseWallpaper = false;
    bool ForceMci = false;
    bool CdMode = false;
    bool Sort = false;
    bool StayOnTop = false;
    std::string BaseDir;
    std::string CdDevice;
};

} // namespace

TEST(CommandLine, OptionTable)
{
    const std::string cwd = "/home/user/Sounds";
    const struct {
        std::vector<std::string> args;
        Expected expected;
    } cases[] = {
        { {}, { .BaseDir = "/home/user/Sounds/" } },
        { { "/SUBDIR" }, { .ScanSubdirs = true, .BaseDir = cwd + "/" } },
        { { "/subdir", "/SuBdIr" }, { .ScanSubdirs = true, .BaseDir = cwd + "/" } },
        { { "/sort" }, { .Sort = true, .BaseDir = cwd + "/" } },
        { { "/w" }, { .UseWallpaper = true, .BaseDir = cwd + "/" } },
        { { "/t" }, { .StayOnTop = true, .BaseDir = cwd + "/" } },
        { { "/m" }, { .ForceMci = true, .BaseDir = cwd + "/" } },
        { { "/cd" }, { .ForceMci = true, .CdMode = true, .BaseDir = cwd } },
        // Nothing may be added to an option word: these are folders.
        { { "/SORTED" }, { .BaseDir = "/SORTED/" } },
        { { "-SORT" }, { .BaseDir = "-SORT/" } },
        { { "/S" }, { .BaseDir = "/S/" } },
        { { " /W" }, { .BaseDir = " /W/" } },
        // Folders are kept as given, the last one wins, one "/" at the end.
        { { "My Sounds", "/sort", "/data/Drums" }, { .Sort = true, .BaseDir = "/data/Drums/" } },
        { { "/data/Drums/" }, { .BaseDir = "/data/Drums/" } },
        { { "/" }, { .BaseDir = "/" } },
        { { "caf\xC3\xA9\xFF" }, { .BaseDir = "caf\xC3\xA9\xFF/" } },
        // An empty argument names no folder, so it cannot turn BaseDir into "/".
        { { "" }, { .BaseDir = cwd + "/" } },
        { { "/data", "" }, { .BaseDir = "/data/" } },
        // CD mode: no "/" added; the folder argument names the drive or image.
        { { "/CD", "/data/Music", "/W" },
            { .UseWallpaper = true,
                .ForceMci = true,
                .CdMode = true,
                .BaseDir = "/data/Music",
                .CdDevice = "/data/Music" } },
        { { "/dev/sr1", "/cd", "disc.cue" },
            { .ForceMci = true, .CdMode = true, .BaseDir = "disc.cue", .CdDevice = "disc.cue" } },
        { { "/SUBDIR", "/SORT", "/W", "/T", "/M", "x" },
            { true, true, true, false, true, true, "x/", "" } },
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& a : c.args)
            trace += "[" + a + "] ";
        SCOPED_TRACE(trace);
        SharedState state;
        const CommandLineOptions options = ParseCommandLine(c.args, state, cwd);
        EXPECT_EQ(state.ScanSubdirs, c.expected.ScanSubdirs);
        EXPECT_EQ(state.UseWallpaper, c.expected.UseWallpaper);
        EXPECT_EQ(state.ForceMci, c.expected.ForceMci);
        EXPECT_EQ(state.CdMode, c.expected.CdMode);
        EXPECT_EQ(options.Sort, c.expected.Sort);
        EXPECT_EQ(options.StayOnTop, c.expected.StayOnTop);
        EXPECT_EQ(state.BaseDir, c.expected.BaseDir);
        EXPECT_EQ(state.CdDevice, c.expected.CdDevice);
    }
}

TEST(CommandLine, StartsInTheCurrentDirectory)
{
    SharedState state;
    ParseCommandLine({}, state);
    std::string cwd = CurrentDirectory();
    ASSERT_FALSE(cwd.empty());
    if (!cwd.ends_with('/'))
        cwd += '/';
    EXPECT_EQ(state.BaseDir, cwd);
}

TEST(CommandLine, HelpAndVersion)
{
    ::setenv("XDG_CONFIG_HOME", "/nonexistent/sonavo-config", 1);
    const auto help = EarlyAction({ "/SORT", "--help" });
    ASSERT_TRUE(help);
    for (const char* word : { "/SUBDIR", "/SORT", "/W", "/T", "/M", "/CD", "--version",
             "/nonexistent/sonavo-config/Sonavo.ini" })
        EXPECT_NE(help->find(word), std::string::npos) << word;

    const auto version = EarlyAction({ "--version" });
    ASSERT_TRUE(version);
    EXPECT_EQ(version->rfind("Sonavo ", 0), 0u);

    EXPECT_FALSE(EarlyAction({}));
    EXPECT_FALSE(EarlyAction({ "/SORT", "--HELP", "-h", "folder" }));
}
