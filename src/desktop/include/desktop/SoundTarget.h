#pragma once
// What a path given to Sonavo (on its command line, or dropped on its window) asks it to do.

#include <optional>
#include <string>

namespace desktop {

struct SoundTarget {
    std::string folder; // the folder to list, ends with "/"
    std::string file; // the file to select and play (folder + its name); empty for a folder
};

// A folder lists that folder; a regular file lists the folder it is in and names the file.
// Links are followed. Nothing for a path that does not exist or is neither.
std::optional<SoundTarget> soundTargetOf(const std::string& path);

// Whether the folder scan lists a file of this name, all formats turned on if need be.
bool isListedSoundName(const std::string& name);
// Whether only all formats list it: a file of this name given or dropped turns them on.
bool needsAllFormats(const std::string& name);

} // namespace desktop
