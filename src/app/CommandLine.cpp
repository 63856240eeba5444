#include "app/CommandLine.h"

#include "app/Settings.h"

#include <cerrno>
#include <unistd.h>

namespace {

constexpr const char* kVersion = "0.1.0";

std::string upperAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return s;
}

std::string usage()
{
    return "Usage: sonavo [options] [folder]\n"
           "\n"
           "Lists the WAV and MIDI files of the folder (default: the current directory)\n"
           "and plays the one you pick.\n"
           "\n"
           "Options (upper or lower case):\n"
           "  /SUBDIR    also list the sound files of all subfolders\n"
           "  /SORT      list the files in alphabetical order\n"
           "  /W         draw the list over a wallpaper\n"
           "  /T         keep the window above other windows\n"
           "  /M         play every file, WAV files too, through the MIDI/MCI player\n"
           "  /CD        audio CD player; a device or disc image may be given instead of a "
           "folder\n"
           "  --help     show this text\n"
           "  --version  show the version\n"
           "\n"
           "Settings: "
        + SettingsFilePath() + "\n";
}

} // namespace

std::string CurrentDirectory()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return ".";
        buffer.resize(buffer.size() * 2);
    }
}

CommandLineOptions ParseCommandLine(
    const std::vector<std::string>& args, SharedState& state, const std::string& currentDir)
{
    CommandLineOptions options;
    std::string folder;
    for (const std::string& arg : args) {
        // An empty argument cannot name a folder; taken as one it would make BaseDir "/".
        if (arg.empty())
            continue;
        const std::string word = upperAscii(arg);
        if (word == "/SUBDIR") {
            state.ScanSubdirs = true;
        } else if (word == "/SORT") {
            options.Sort = true;
        } else if (word == "/W") {
            state.UseWallpaper = true;
        } else if (word == "/T") {
            options.StayOnTop = true;
        } else if (word == "/M") {
            state.ForceMci = true;
        } else if (word == "/CD") {
            state.CdMode = true;
            state.ForceMci = true;
        } else {
            folder = arg;
        }
    }

    state.BaseDir = folder.empty() ? (currentDir.empty() ? std::string(".") : currentDir) : folder;
    if (state.CdMode) {
        state.CdDevice = folder;
    } else if (!state.BaseDir.ends_with('/')) {
        state.BaseDir += '/';
    }
    return options;
}

CommandLineOptions ParseCommandLine(const std::vector<std::string>& args, SharedState& state)
{
    return ParseCommandLine(args, state, CurrentDirectory());
}

std::optional<std::string> EarlyAction(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--help")
            return usage();
        if (arg == "--version")
            return std::string("Sonavo ") + kVersion + "\n";
    }
    return std::nullopt;
}
