/*
 * Checks where the settings file lies, how its values are read, how a write edits the text in
 * place and what a failed write leaves behind. The fixture points the environment at a temporary
 * folder before each test, and a test moves the file by changing those variables. Reading is
 * tested by storing raw text with writeIni and calling readWindowSettings, writing by calling
 * writeWindowSettings and comparing the raw text from readIni. Environment, file size limit and
 * signal handling belong to the whole process, so these tests cannot run in parallel threads.
 */
#include "settings/Settings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// A fresh configuration folder per test, so no real user's settings are touched.
class SettingsTest : public ::testing::Test {
protected:
    // Both variables are overwritten each time, because some tests leave XDG_CONFIG_HOME unset or
    // pointing elsewhere. The configuration folder is not created here, so a test can start
    // without one.
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        ::setenv("HOME", (m_root + "/home").c_str(), 1);
    }

    std::string iniPath() const { return m_config + "/Sonavo.ini"; }
    void writeIni(const std::string& text)
    {
        fs::create_directories(m_config);
        // Opening truncates, so each call replaces the whole file. The unnamed stream closes at
        // the end of the statement, which puts the text on disk before the caller reads it.
        std::ofstream(iniPath(), std::ios::binary) << text;
    }
    std::string readIni() const
    {
        // A file that cannot be opened gives an empty string, not an error.
        std::ifstream in(iniPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The order of these three counts: each later one is initialized from the one before.
    testsupport::TempDir m_dir { "sonavo-settings" };
    std::string m_root = m_dir.path();
    std::string m_config = m_root + "/config";
};

} // namespace

TEST_F(SettingsTest, FileLocation)
{
    EXPECT_EQ(settingsFilePath(), m_config + "/Sonavo.ini");
    // An empty or relative value is treated like an unset one, and the path falls back to .config
    // under HOME.
    for (const char* unusable : { "", "relative/dir" }) {
        ::setenv("XDG_CONFIG_HOME", unusable, 1);
        EXPECT_EQ(settingsFilePath(), m_root + "/home/.config/Sonavo.ini") << unusable;
    }
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settingsFilePath(), m_root + "/home/.config/Sonavo.ini");

    // Writing creates the missing folders.
    writeWindowSettings(WindowSettings {});
    EXPECT_TRUE(fs::is_regular_file(m_root + "/home/.config/Sonavo.ini"));
}

TEST_F(SettingsTest, DefaultsWhenNothingIsStored)
{
    // The null entry means no file at all and has to come first, since the later entries write one
    // and nothing removes it. In the third, WindowX=5 stands in another section and must not be
    // picked up.
    for (const char* text : std::initializer_list<const char*> {
             nullptr, "", "[Other]\nWindowX=5\n", "[Sonavo settings]\nFoo=1\n" }) {
        if (text)
            writeIni(text);
        const WindowSettings s = readWindowSettings();
        EXPECT_EQ(s.windowX, 272) << (text ? text : "no file");
        EXPECT_EQ(s.windowY, 23);
        EXPECT_FALSE(s.reduced);
        EXPECT_TRUE(s.soundFont.empty());
    }
}

TEST_F(SettingsTest, ValueFormats)
{
    // The two values of a row are independent of each other. Hexadecimal may use all 32 bits and
    // is then read as signed, so 0xFFFFFFFF gives -1, while decimal 2147483648 is out of range and
    // gives the default 272. Trailing characters spoil a number too: "12abc" gives 272 and "1.5"
    // gives false.
    const struct {
        const char* x;
        int expectedX;
        const char* reduced;
        bool expectedReduced;
    } cases[] = {
        { "300", 300, "1", true },
        { "0x20", 32, "0", false },
        { "0X1f", 31, "7", true },
        { "-40", -40, "-1", true },
        { "abc", 272, "abc", false },
        { "0x", 272, "0x0", false },
        { "0xG1", 272, "0x10", true },
        { "12abc", 272, "", false },
        { "99999999999", 272, "1.5", false },
        { "2147483647", 2147483647, " 1 ", true },
        { "-2147483648", -2147483648, "0", false },
        { "2147483648", 272, "0", false },
        { "0xFFFFFFFF", -1, "0", false },
        { "0x100000000", 272, "0", false },
        { "--1", 272, "0", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " / " + c.reduced);
        // WindowY is left out so that its default shows up beside stored values, and the spaces
        // around the last "=" must not end up in the path.
        writeIni(std::string("[Sonavo settings]\nWindowX=") + c.x + "\nReduced=" + c.reduced
            + "\nSoundFont = /usr/share/sounds/sf2/Font.sf2\n");
        const WindowSettings s = readWindowSettings();
        EXPECT_EQ(s.windowX, c.expectedX);
        EXPECT_EQ(s.windowY, 23);
        EXPECT_EQ(s.reduced, c.expectedReduced);
        EXPECT_EQ(s.soundFont, "/usr/share/sounds/sf2/Font.sf2");
    }
}

TEST_F(SettingsTest, WriteKeepsTheRestOfTheFile)
{
    // Section and keys are in unusual case to show that matching ignores it and that a write keeps
    // the spelling found. The WindowX under [Other] is a decoy.
    writeIni("; my notes\n"
             "[Other]\n"
             "WindowX=1\n"
             "\n"
             "[SONAVO SETTINGS]\n"
             "windowx=5\n"
             "SoundFont=/fonts/a.sf2\n"
             "allformats=1\n"
             "Extra=kept\n");
    EXPECT_TRUE(readWindowSettings().allFormats);
    // Only position and reduced state are written. The sound font and the false for allFormats
    // must not reach the file, where "allformats=1" stays. Keys that are missing are added at the
    // end of the section.
    writeWindowSettings({ -10, 0x7fffffff, true, "ignored: never written", false });
    EXPECT_EQ(readIni(),
        "; my notes\n"
        "[Other]\n"
        "WindowX=1\n"
        "\n"
        "[SONAVO SETTINGS]\n"
        "windowx=-10\n"
        "SoundFont=/fonts/a.sf2\n"
        "allformats=1\n"
        "Extra=kept\n"
        "WindowY=2147483647\n"
        "Reduced=1\n");

    const WindowSettings s = readWindowSettings();
    EXPECT_EQ(s.windowX, -10);
    EXPECT_EQ(s.windowY, 0x7fffffff);
    EXPECT_TRUE(s.reduced);
    EXPECT_EQ(s.soundFont, "/fonts/a.sf2");

    writeWindowSettings({ 1, 2, false, {}, false });
    EXPECT_FALSE(readWindowSettings().reduced);
    // A missing key would also read as false, so the text itself is checked for the stored 0.
    EXPECT_NE(readIni().find("Reduced=0\n"), std::string::npos);
}

TEST_F(SettingsTest, FailedWriteReportsThePathAndKeepsTheOldFile)
{
    // Expects the write to throw a std::runtime_error whose message holds the full path. Any other
    // exception type leaves the lambda and fails the test.
    const auto expectFailure = [](const std::string& path) {
        try {
            writeWindowSettings({ 1, 2, true, {}, false });
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
        }
    };

    // The configuration "folder" is a regular file (permission bits would not stop root).
    fs::create_directories(m_root);
    std::ofstream(m_root + "/plainfile") << "x";
    ::setenv("XDG_CONFIG_HOME", (m_root + "/plainfile").c_str(), 1);
    expectFailure(m_root + "/plainfile/Sonavo.ini");

    // The settings path is something that cannot be read back: it is not replaced.
    ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    // Makes a folder where the file should be.
    fs::create_directories(iniPath());
    expectFailure(iniPath());
    EXPECT_TRUE(fs::is_directory(iniPath()));
    // Clears the way for the real file that the next case stores at the same path.
    fs::remove(iniPath());

    // The disk fills up during the write.
    const std::string old = "[Sonavo settings]\nWindowX=99\n; and a comment long enough\n";
    writeIni(old);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Crossing the limit raises SIGXFSZ, whose default action ends the process. Ignored, it lets
    // the write fail with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. 16 bytes do
    // not even hold the 18 of the section line.
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    expectFailure(iniPath());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // The old text must be complete, so a write may not truncate the file before the new content
    // is known to be stored.
    EXPECT_EQ(readIni(), old);
    EXPECT_EQ(readWindowSettings().windowX, 99);
}
