#pragma once
// Brings the sound list up to date with its folder without disturbing what plays.

#include "soundlist/SoundScan.h"

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;

// The rules the list was filled with at start.
struct ScanRules {
    std::string baseDir; // ends with "/"
    bool subfolders = false; // "/SUBDIR"
    bool sorted = false; // "/SORT"
    bool wallpaper = false; // "/W": padded to 29 rows
};

// The rows of a list compared by their paths' hashes (pathHash), filler rows 0.
using RowHashes = std::vector<std::uint64_t>;

// The rows of a list shown from items with `rows` rows (UI thread), and those a list showing
// scanned would have (any thread).
RowHashes rowHashesOf(const SoundEntries& items, int rows);
RowHashes rowHashesOf(const ScannedRows& scanned, bool wallpaper);

// For each row of after, the row of before that stays as it (-1: a new row): a longest common
// subsequence of the two. Found in about (rows x edits) steps for a few edits, and for many
// by the longest increasing run of before-rows in after's order (paths are unique in a list).
// Filler rows between changed rows are never kept. Any thread.
std::vector<int> keptRows(const RowHashes& before, const RowHashes& after);

// Makes list and items show `scanned` (a scan with rules whose wallpaper flag is `wallpaper`)
// as a fresh fill would. When the files are the ones listed, no row is touched and false is
// returned. Otherwise only the rows that differ are removed and inserted, in one step and
// without a signal of the list: the current row and the scroll position stay on the same
// files, and loadedIndex follows the loaded file to its new row, or becomes -1 when that file
// is gone (so a click on another row loads rather than replaying the old sound). A file
// renamed or moved within the list is followed by its identity. keptFromList, when given, is
// keptRows of the list as it is now against scanned, found off the UI thread. What of scanned
// is not used (the rows that were listed already) is left there, for the caller to free where
// it costs the UI thread nothing. UI thread.
bool applyScannedRows(QListWidget* list, SoundEntries& items, ScannedRows& scanned, bool wallpaper,
    int32_t& loadedIndex, const std::vector<int>* keptFromList = nullptr);

// Scans again with rules and applies the result, on the calling (UI) thread.
bool refreshSoundList(
    QListWidget* list, SoundEntries& items, const ScanRules& rules, int32_t& loadedIndex);
