/*
 * Resolves a path to the folder to list and, for a regular file, the file in it, and tells from a
 * name whether the list can show it.
 */
#include "desktop/SoundTarget.h"

#include "soundlist/SoundKinds.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

std::optional<SoundTarget> soundTargetOf(const std::string& path)
{
    std::string p = path;
    // Trailing slashes go first so that rfind below finds the real name, but the root keeps its
    // one: "/a/b//" becomes "/a/b" and "/" stays.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    struct stat st { };
    if (p.empty() || ::stat(p.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISDIR(st.st_mode))
        return SoundTarget { p == "/" ? p : p + "/", {} };
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    const std::size_t slash = p.rfind('/');
    // A bare name is in the current directory, which is what a listing without a folder shows.
    std::string folder;
    if (slash != std::string::npos) {
        // The slash stays with the folder: "/a/b.wav" gives "/a/" and "/a/b.wav".
        folder = p.substr(0, slash + 1);
    } else {
        std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        folder = cwd ? std::string(cwd.get()) + "/" : std::string("./");
    }
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    return SoundTarget { folder, folder + name };
}

bool isListedSoundName(const std::string& name) { return soundKindOf(name, true).has_value(); }

bool needsAllFormats(const std::string& name)
{
    // True only for a name that has a kind with the flag set and none without it.
    return soundKindOf(name, true) && !soundKindOf(name, false);
}

} // namespace desktop
