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

// Makes list and items show `scanned` (a scan with rules whose wallpaper flag is `wallpaper`)
// as a fresh fill would. When the files are the ones listed, no row is touched and false is
// returned. Otherwise only the rows that differ are removed and inserted, in one step and
// without a signal of the list: the current row and the scroll position stay on the same
// files, and loadedIndex follows the loaded file to its new row, or becomes -1 when that file
// is gone (so a click on another row loads rather than replaying the old sound). A file
// renamed or moved within the list is followed by its identity. What of scanned is not used
// (the rows that were listed already) is left there, for the caller to free where it costs
// the UI thread nothing. UI thread.
bool applyScannedRows(QListWidget* list, SoundEntries& items, ScannedRows& scanned, bool wallpaper,
    int32_t& loadedIndex);

// Scans again with rules and applies the result, on the calling (UI) thread.
bool refreshSoundList(
    QListWidget* list, SoundEntries& items, const ScanRules& rules, int32_t& loadedIndex);
