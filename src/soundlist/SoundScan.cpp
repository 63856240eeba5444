#include "soundlist/SoundScan.h"

#include "platform/files/DirListing.h"

#include <QListWidget>
#include <QListWidgetItem>
#include <QString>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace {

constexpr int kWallpaperRows = 29;

struct Row {
    QString text;
    SoundEntry* entry;
};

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
void scanFolder(
    const std::string& folder, bool scanSubdirs, SoundEntries& entries, std::vector<Row>& rows)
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
        rows.push_back(
            { QString::fromUtf8(e.name.data(), static_cast<qsizetype>(dot)), item.get() });
        entries.push_back(std::move(item));
    }
}

} // namespace

void fillSoundList(QListWidget* soundList, SoundEntries& entries, const std::string& baseDir,
    bool scanSubdirs, bool sorted, bool useWallpaper)
{
    soundList->setSortingEnabled(false);
    soundList->clear();
    entries.clear();

    std::vector<Row> rows;
    if (!baseDir.empty()) {
        // The folder part of baseDir: up to and including its last "/".
        const std::size_t slash = baseDir.rfind('/');
        if (slash != std::string::npos)
            scanFolder(baseDir.substr(0, slash + 1), scanSubdirs, entries, rows);
    }
    if (sorted) {
        // Equal names keep the order the scan met them in.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
        });
    }

    QStringList texts;
    texts.reserve(static_cast<qsizetype>(std::max<std::size_t>(rows.size(), kWallpaperRows)));
    for (const Row& row : rows)
        texts.push_back(row.text);
    if (useWallpaper) {
        while (texts.size() < kWallpaperRows)
            texts.push_back(QString());
    }
    // One insertion for all rows; the entries are attached afterwards.
    soundList->addItems(texts);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        soundList->item(static_cast<int>(i))
            ->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(rows[i].entry)));
    }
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
