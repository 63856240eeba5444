#pragma once
// The list entries and the folder scan that fills ListBox1.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QListWidget;

// One sound file: where it is and what kind it is.
struct BoxItemDataType {
    std::string FullPath; // folder as scanned (ends with "/") + the name as the file system gives it
    int32_t Kind = 0; // 0 WAV (".WAV"), 1 MIDI (".MID")
};

// Owns the entries, in scan order. Rows of ListBox1 only point at them.
using SoundItemsCollection = std::vector<std::unique_ptr<BoxItemDataType>>;

// Empties ListBox1 and SoundItems and fills them from BaseDir (which ends with "/").
// Sorted inserts rows case-insensitively in alphabetical order; UseWallpaper pads the list
// to 29 rows with filler rows (empty text, no entry).
void FillSoundList(QListWidget* ListBox1, SoundItemsCollection& SoundItems,
    const std::string& BaseDir, bool ScanSubdirs, bool Sorted, bool UseWallpaper);

// The entry behind row `row` of the list, or nullptr (filler rows, out of range).
BoxItemDataType* EntryOfRow(const QListWidget* ListBox1, int row);
