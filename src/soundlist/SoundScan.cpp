#include "soundlist/SoundScan.h"

#include "platform/files/DirListing.h"

#include <QListWidget>
#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QString>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace {

struct DirIdLess {
    bool operator()(const platform::files::DirId& a, const platform::files::DirId& b) const
    {
        return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
    }
};

// The kind of a file the list takes (SoundKinds.h's rule), nothing for anything else.
std::optional<SoundKind> kindOf(const std::string& name, std::size_t& dot)
{
    return listedSoundKind(name, &dot);
}

// Lists baseDir depth-first: a subfolder's files come where the subfolder was met. A folder
// whose device and inode were entered already (a link back up the tree) is not entered again.
void scanFolder(const std::string& folder, bool scanSubdirs, ScannedRows& rows)
{
    struct Frame {
        std::string folder; // ends with "/"
        platform::files::DirListing listing;
        std::size_t next = 0;
    };
    std::set<platform::files::DirId, DirIdLess> entered;
    std::vector<Frame> stack;

    auto enter = [&](std::string folder) {
        auto listing = platform::files::listDirectory(folder);
        if (!listing.ok || !entered.insert(listing.id).second)
            return;
        stack.push_back({ std::move(folder), std::move(listing), 0 });
    };
    enter(folder);

    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.listing.entries.size()) {
            stack.pop_back();
            continue;
        }
        const platform::files::DirEntry& e = frame.listing.entries[frame.next++];
        if (e.isHidden())
            continue;
        if (e.isDirectory) {
            if (scanSubdirs)
                enter(frame.folder + e.name + "/"); // may invalidate frame
            continue;
        }
        std::size_t dot = 0;
        const std::optional<SoundKind> kind = kindOf(e.name, dot);
        if (!kind)
            continue;
        auto item = std::make_unique<SoundEntry>();
        item->fullPath = frame.folder + e.name;
        item->kind = *kind;
        item->device = frame.listing.id.device;
        item->inode = e.inode;
        // Names are bytes; what is not UTF-8 shows as replacement characters.
        item->pathHash = pathHash(item->fullPath);
        rows.push_back(
            { QString::fromUtf8(e.name.data(), static_cast<qsizetype>(dot)), std::move(item) });
    }
}

// Orders rows as QString::compare(Qt::CaseInsensitive) does, equal names in scan order. Most
// names are ASCII, where that compare is a byte compare of the names with A-Z lowered: those
// pairs are compared on keys made once, which is what makes a large folder sort fast; any
// other pair goes to QString::compare itself, so the order is the same.
void sortIgnoringCase(ScannedRows& rows)
{
    const std::size_t n = rows.size();
    std::vector<std::string> keys(n);
    std::vector<char> ascii(n, 1);
    for (std::size_t i = 0; i < n; ++i) {
        const QString& text = rows[i].text;
        std::string& key = keys[i];
        key.resize(std::size_t(text.size()));
        for (qsizetype c = 0; c < text.size(); ++c) {
            const char16_t unit = text[c].unicode();
            if (unit >= 0x80) {
                ascii[i] = 0;
                break;
            }
            key[std::size_t(c)]
                = (unit >= 'A' && unit <= 'Z') ? char(unit - 'A' + 'a') : char(unit);
        }
    }
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = std::uint32_t(i);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (ascii[a] && ascii[b])
            return keys[a] < keys[b];
        return QString::compare(rows[a].text, rows[b].text, Qt::CaseInsensitive) < 0;
    });
    ScannedRows sorted;
    sorted.reserve(n);
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
}

} // namespace

ScannedRows scanSounds(const std::string& baseDir, bool scanSubdirs, bool sorted)
{
    ScannedRows rows;
    if (baseDir.empty())
        return rows;
    // The folder part of baseDir: up to and including its last "/".
    const std::size_t slash = baseDir.rfind('/');
    if (slash == std::string::npos)
        return rows;
    scanFolder(baseDir.substr(0, slash + 1), scanSubdirs, rows);
    if (sorted)
        sortIgnoringCase(rows);
    return rows;
}

void insertSoundRows(QListWidget* soundList, int row, const QStringList& texts,
    const std::vector<const SoundEntry*>& entries)
{
    // One insertion for all rows; the entries are attached afterwards, without a change
    // signal per row: nothing has read these rows yet.
    soundList->insertItems(row, texts);
    const QSignalBlocker quiet(soundList->model());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]) {
            QListWidgetItem* item = soundList->item(row + static_cast<int>(i));
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(entries[i])));
            // What the symbol and the colour tell a sighted user, a screen reader says.
            item->setData(Qt::AccessibleDescriptionRole,
                entries[i]->kind == SoundKind::Midi ? QStringLiteral("MIDI file")
                                                    : QStringLiteral("WAV file"));
        }
    }
}

void showScannedRows(
    QListWidget* soundList, SoundEntries& entries, ScannedRows rows, bool useWallpaper)
{
    soundList->setSortingEnabled(false);
    soundList->clear();
    entries.clear();

    const std::size_t shown = std::max<std::size_t>(rows.size(), useWallpaper ? kWallpaperRows : 0);
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(shown));
    std::vector<const SoundEntry*> pointers(shown, nullptr);
    entries.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        texts.push_back(std::move(rows[i].text));
        pointers[i] = rows[i].entry.get();
        entries.push_back(std::move(rows[i].entry));
    }
    while (std::size_t(texts.size()) < shown)
        texts.push_back(QString());
    insertSoundRows(soundList, 0, texts, pointers);
}

void fillSoundList(QListWidget* soundList, SoundEntries& entries, const std::string& baseDir,
    bool scanSubdirs, bool sorted, bool useWallpaper)
{
    showScannedRows(soundList, entries, scanSounds(baseDir, scanSubdirs, sorted), useWallpaper);
}

SoundEntry* entryOfRow(const QListWidget* soundList, int row)
{
    if (!soundList || row < 0 || row >= soundList->count())
        return nullptr;
    const QVariant data = soundList->item(row)->data(Qt::UserRole);
    if (!data.isValid())
        return nullptr;
    return reinterpret_cast<SoundEntry*>(data.value<quintptr>());
}
