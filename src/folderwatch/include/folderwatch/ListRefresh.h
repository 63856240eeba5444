#pragma once
// Brings the sound list up to date with its folder without disturbing what plays.

#include "soundlist/SoundScan.h"

#include <cstdint>
#include <string>

class QListWidget;

// The rules the list was filled with at start.
struct ScanRules {
    std::string baseDir; // ends with "/"
    bool subfolders = false; // "/SUBDIR"
    bool sorted = false; // "/SORT"
    bool wallpaper = false; // "/W": padded to 29 rows
};

// Scans again with rules. When the files found are the ones listed, nothing is touched and
// false is returned. Otherwise list and items are replaced as a fresh fill would make them,
// without a signal of the list: the current row and the scroll position stay on the same
// files, and loadedIndex follows the loaded file to its new row, or becomes -1 when that file
// is gone (so a click on another row loads rather than replaying the old sound).
bool refreshSoundList(
    QListWidget* list, SoundEntries& items, const ScanRules& rules, int32_t& loadedIndex);
