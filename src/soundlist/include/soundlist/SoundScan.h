#pragma once
// The list entries and the folder scan that fills soundList.

#include "soundlist/SoundKinds.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QListWidget;

// What lists are compared by, row for row: a hash of the path, never 0 (0 stands for a filler
// row). Two paths of one folder sharing a 64-bit hash are left to chance.
inline std::uint64_t pathHash(std::string_view path)
{
    return path.empty() ? 0 : std::uint64_t(std::hash<std::string_view> {}(path)) | 1;
}

// One sound file: where it is and what kind it is.
struct SoundEntry {
    std::string
        fullPath; // folder as scanned (ends with "/") + the name as the file system gives it
    SoundKind kind = SoundKind::Wave;
    // The file's identity, so that a renamed or moved file is known again under its new name.
    uint64_t device = 0;
    uint64_t inode = 0;
    // pathHash(fullPath) as the scan found it, so lists compare without reading paths; 0 when
    // the entry was not made by a scan.
    uint64_t pathHash = 0;
};

// Owns the entries, in row order: entries[i] is behind row i. Rows of soundList only point at
// them.
using SoundEntries = std::vector<std::unique_ptr<SoundEntry>>;

// "/W" pads the list to this many rows with filler rows.
constexpr int kWallpaperRows = 29;

// One row a scan found: the text it shows and the file behind it.
struct ScannedRow {
    QString text;
    std::unique_ptr<SoundEntry> entry;
};
// A scan's rows in the order the list shows them.
using ScannedRows = std::vector<ScannedRow>;

// The rows of baseDir (which ends with "/") as fillSoundList lists them. Touches no widget:
// any thread may call it.
ScannedRows scanSounds(const std::string& baseDir, bool scanSubdirs, bool sorted);

// Empties soundList and entries and shows rows in them; useWallpaper pads the list to 29 rows
// with filler rows (empty text, no entry). UI thread.
void showScannedRows(
    QListWidget* soundList, SoundEntries& entries, ScannedRows rows, bool useWallpaper);

// Empties soundList and entries and fills them from baseDir (which ends with "/").
// sorted orders rows case-insensitively in alphabetical order; useWallpaper pads the list
// to 29 rows with filler rows (empty text, no entry).
void fillSoundList(QListWidget* soundList, SoundEntries& entries, const std::string& baseDir,
    bool scanSubdirs, bool sorted, bool useWallpaper);

// The entry behind row `row` of the list, or nullptr (filler rows, out of range).
SoundEntry* entryOfRow(const QListWidget* soundList, int row);

// Inserts rows before row `row` of soundList, row i showing texts[i] and pointing at
// entries[i] (nullptr: a filler row, empty text). The entries stay owned by the caller.
void insertSoundRows(QListWidget* soundList, int row, const QStringList& texts,
    const std::vector<const SoundEntry*>& entries);
