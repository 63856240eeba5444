/*
 * Turns the program's arguments into a StartOptions value and answers help and version requests
 * with text for the caller to print. main() asks helpOrVersionText() first, so parseCommandLine()
 * sees the arguments only when neither request is among them. The short parseCommandLine() fetches
 * the process's directory and passes it to the long one, which takes its input from its parameters
 * alone. Nothing is rejected here: a word that is no option becomes the folder.
 */
#include "app/CommandLine.h"

#include "settings/Settings.h"

#include <cerrno>
#include <unistd.h>

namespace {

constexpr const char* kVersion = "0.1.0";

std::string upperAscii(std::string s)
{
    // Bytes outside a-z pass through unchanged, so UTF-8 sequences stay whole and the locale plays
    // no part.
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return s;
}

std::string usage()
{
    return "Usage: sonavo [options] [folder | sound file]\n"
           "\n"
           "Lists the WAV and MIDI files of the folder (default: the current directory)\n"
           "and plays the one you pick. Given a sound file, lists the file's folder and\n"
           "plays that file.\n"
           "\n"
           "Options (upper or lower case):\n"
           "  /SUBDIR      also list the sound files of all subfolders\n"
           "  /SORT        list the files in alphabetical order\n"
           "  /W           draw the list over a wallpaper\n"
           "  /T           keep the window above other windows\n"
           "  /M           play every file, WAV included, through the media layer\n"
           "  /ALL         also list AIFF, FLAC, Ogg Vorbis, Opus, MP3, CAF, W64 and AU files\n"
           "               (and .midi, .kar, .rmi as MIDI); the settings key AllFormats=1\n"
           "               does the same\n"
           "  /CD          audio CD player; a device or disc image may be given instead\n"
           "               of a folder\n"
           "  -h, --help   show this text\n"
           "  --version    show the version\n"
           "\n"
           "Settings: "
        + settingsFilePath() + "\n";
}

} // namespace

std::string currentDirectory()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            // Cuts the zero fill behind the path; left in, it would sit between the path and the
            // "/" added later.
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        // ERANGE means the buffer was too short. It doubles from 256 bytes, and the last size
        // tried is 2 MiB; any other error gives up at once.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return ".";
        buffer.resize(buffer.size() * 2);
    }
}

StartOptions parseCommandLine(const std::vector<std::string>& args, const std::string& currentDir)
{
    StartOptions options;
    std::string folder;
    for (const std::string& arg : args) {
        // An empty argument cannot name a folder; taken as one it would make baseDir "/".
        if (arg.empty())
            continue;
        // The upper-case copy serves the comparisons only; a folder keeps the bytes it was given.
        const std::string word = upperAscii(arg);
        if (word == "/SUBDIR") {
            options.scanSubdirs = true;
        } else if (word == "/SORT") {
            options.sort = true;
        } else if (word == "/W") {
            options.useWallpaper = true;
        } else if (word == "/T") {
            options.stayOnTop = true;
        } else if (word == "/M") {
            options.mediaLayerOnly = true;
        } else if (word == "/ALL") {
            options.allFormats = true;
        } else if (word == "/CD") {
            options.cdMode = true;
            options.mediaLayerOnly = true;
        } else {
            // A mistyped option lands here too. A folder named like an option, say "/w", can still
            // be given as "/w/".
            folder = arg;
        }
    }

    options.baseDir
        = folder.empty() ? (currentDir.empty() ? std::string(".") : currentDir) : folder;
    // In CD mode the argument names a device or disc image, which a trailing slash would spoil.
    // cdDevice stays empty when none was given.
    if (options.cdMode) {
        options.cdDevice = folder;
    } else if (!options.baseDir.ends_with('/')) {
        // "/music" becomes "/music/", while "/" stays as it is.
        options.baseDir += '/';
    }
    return options;
}

StartOptions parseCommandLine(const std::vector<std::string>& args)
{
    return parseCommandLine(args, currentDirectory());
}

std::optional<std::string> helpOrVersionText(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        // Matched exactly, unlike the option words. The first match wins: "--version --help" gives
        // the version.
        if (arg == "--help" || arg == "-h")
            return usage();
        if (arg == "--version")
            return std::string("Sonavo ") + kVersion + "\n";
    }
    return std::nullopt;
}
