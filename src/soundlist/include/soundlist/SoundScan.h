#pragma once
// The list entries and the folder scan that fills soundList.

#include "soundlist/SoundKinds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QListWidget;

// One sound file: where it is and what kind it is.
struct SoundEntry {
    std::string
        fullPath; // folder as scanned (ends with "/") + the name as the file system gives it
    SoundKind kind = SoundKind::Wave;
    // The file's identity, so that a renamed or moved file is known again under its new name.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Owns the entries, in scan order. Rows of soundList only point at them.
using SoundEntries = std::vector<std::unique_ptr<SoundEntry>>;

// Empties soundList and entries and fills them from baseDir (which ends with "/").
// sorted inserts rows case-insensitively in alphabetical order; useWallpaper pads the list
// to 29 rows with filler rows (empty text, no entry).
void fillSoundList(QListWidget* soundList, SoundEntries& entries, const std::string& baseDir,
    bool scanSubdirs, bool sorted, bool useWallpaper);

// The entry behind row `row` of the list, or nullptr (filler rows, out of range).
SoundEntry* entryOfRow(const QListWidget* soundList, int row);
