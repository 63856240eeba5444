/*
 * Keeps the window's settings in one section of an INI file under the user's configuration folder.
 * A read and a write both parse the whole file first: the read picks out its keys with a fallback
 * for each, and the write changes three keys and puts the full text back. A file that can't be
 * read gives the defaults on a read but an exception on a write. The overloads without a path work
 * on settingsFilePath().
 */
#include "settings/Settings.h"

#include "platform/ini/IniFile.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSection = "Sonavo settings";
constexpr const char* kFileName = "Sonavo.ini";

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    // With HOME unset or empty, the user database is asked. Its record lives in static storage
    // that a later call may overwrite, so the folder is copied into the returned string at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string configFolder()
{
    // Relative values are ignored, as the XDG base directory rules ask.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    std::string home = homeFolder();
    // Only a missing "/" is added: a home of "/" gives "/.config", not "//.config".
    if (!home.ends_with('/'))
        home += '/';
    return home + ".config";
}

// mkdir -p for the folder that holds path; false when some part cannot be made a folder.
bool makeParentFolders(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // A bare file name or a file directly under "/" has no folder to make.
    if (slash == std::string::npos || slash == 0)
        return true;
    const std::string folder = path.substr(0, slash);
    // Starts at 1 to step over a leading "/". For "/a/b" it makes "/a" at 2, where the next "/"
    // stands, then "/a/b" at 4, the end.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st { };
    // EEXIST also comes back when a plain file has that name, so the result is settled here. stat
    // follows links, so a link to a folder counts as one.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void failWrite(const std::string& path)
{
    throw std::runtime_error("Unable to write to " + path);
}

} // namespace

std::string settingsFilePath()
{
    std::string folder = configFolder();
    if (!folder.ends_with('/'))
        folder += '/';
    return folder + kFileName;
}

int parseSettingInteger(const std::string& text, int fallback)
{
    std::string_view s = text;
    int base = 10;
    // A bare "0x" is too short for this branch; it is read as decimal, stops at the "x" and gives
    // fallback. So does a signed "-0x10".
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty())
        return fallback;
    bool negative = false;
    // The sign is taken off by hand because the magnitude is parsed as unsigned. A second sign, as
    // in "--5", then fails to parse.
    if (base == 10 && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return fallback;
    // Hex values are 32-bit patterns ("0xFFFFFFFF" is -1); decimal ones must fit an int.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // from_chars stops at the first character that is no digit, so the end is checked too: "12px"
    // gives fallback, not 12.
    if (error != std::errc() || end != s.data() + s.size())
        return fallback;
    if (base == 16) {
        if (magnitude > UINT32_MAX)
            return fallback;
        return static_cast<int>(static_cast<std::uint32_t>(magnitude));
    }
    if (negative) {
        // The negative range reaches one further: 2147483648 is accepted here but refused without
        // the minus. Negating in 64 bits keeps that value from overflowing.
        if (magnitude > std::uint64_t(INT32_MAX) + 1)
            return fallback;
        return static_cast<int>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > INT32_MAX)
        return fallback;
    return static_cast<int>(magnitude);
}

WindowSettings readWindowSettings() { return readWindowSettings(settingsFilePath()); }

WindowSettings readWindowSettings(const std::string& path)
{
    WindowSettings settings;
    const auto file = platform::ini::readTextFile(path);
    if (!file.ok)
        return settings;
    const auto ini = platform::ini::IniFile::parse(file.text);
    const auto integer = [&](const char* key, int fallback) {
        const auto text = ini.value(kSection, key);
        return text ? parseSettingInteger(*text, fallback) : fallback;
    };
    settings.windowX = integer("WindowX", settings.windowX);
    settings.windowY = integer("WindowY", settings.windowY);
    // A value such as "yes" is no integer, so it counts as 0, false; nonzero integers count as
    // true.
    settings.reduced = integer("Reduced", 0) != 0;
    if (const auto font = ini.value(kSection, "SoundFont"))
        settings.soundFont = *font;
    settings.allFormats = integer("AllFormats", 0) != 0;
    return settings;
}

void writeWindowSettings(const WindowSettings& settings)
{
    writeWindowSettings(settings, settingsFilePath());
}

void writeWindowSettings(const WindowSettings& settings, const std::string& path)
{
    if (!makeParentFolders(path))
        failWrite(path);
    // An existing file that cannot be read is not replaced: that would lose its contents.
    const auto file = platform::ini::readTextFile(path);
    if (!file.ok)
        failWrite(path);
    auto ini = platform::ini::IniFile::parse(file.text);
    ini.setValue(kSection, "WindowX", std::to_string(settings.windowX));
    ini.setValue(kSection, "WindowY", std::to_string(settings.windowY));
    ini.setValue(kSection, "Reduced", settings.reduced ? "1" : "0");
    // A link (a dotfiles manager's) is written through only into the user's own folders.
    if (!platform::ini::writeFileAtomically(path, ini.toText(), { homeFolder(), configFolder() }))
        failWrite(path);
}
