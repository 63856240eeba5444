#include "soundlist/SoundList.h"

#include "platform/files/DirListing.h"

#include <QListWidget>
#include <QListWidgetItem>
#include <QString>

#include <algorithm>
#include <set>
#include <utility>

namespace {

constexpr int kWallpaperRows = 29;

struct Row {
    QString text;
    BoxItemDataType* entry;
};

struct DirIdLess {
    bool operator()(const platform::files::DirId& a, const platform::files::DirId& b) const
    {
        return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
    }
};

// 0 for ".WAV", 1 for ".MID" (ignoring the case of a-z), -1 for anything else. The extension
// is the part from the last ".".
int kindOf(const std::string& name, std::size_t& dot)
{
    dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot != 4)
        return -1;
    char ext[4];
    for (int i = 0; i < 4; ++i) {
        const char c = name[dot + i];
        ext[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    if (std::equal(ext, ext + 4, ".WAV"))
        return 0;
    if (std::equal(ext, ext + 4, ".MID"))
        return 1;
    return -1;
}

// Lists BaseDir depth-first: a subfolder's files come where the subfolder was met. A folder
// whose device and inode were entered already (a link back up the tree) is not entered again.
void ScanFolder(const std::string& Folder, bool ScanSubdirs, SoundItemsCollection& SoundItems,
    std::vector<Row>& rows)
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
    enter(Folder);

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
            if (ScanSubdirs)
                enter(frame.folder + e.name + "/"); // may invalidate frame
            continue;
        }
        std::size_t dot = 0;
        const int kind = kindOf(e.name, dot);
        if (kind < 0)
            continue;
        auto item = std::make_unique<BoxItemDataType>();
        item->FullPath = frame.folder + e.name;
        item->Kind = kind;
        // Names are bytes; what is not UTF-8 shows as replacement characters.
        rows.push_back(
            { QString::fromUtf8(e.name.data(), static_cast<qsizetype>(dot)), item.get() });
        SoundItems.push_back(std::move(item));
    }
}

} // namespace

void FillSoundList(QListWidget* ListBox1, SoundItemsCollection& SoundItems,
    const std::string& BaseDir, bool ScanSubdirs, bool Sorted, bool UseWallpaper)
{
    ListBox1->setSortingEnabled(false);
    ListBox1->clear();
    SoundItems.clear();

    std::vector<Row> rows;
    if (!BaseDir.empty()) {
        // The folder part of BaseDir: up to and including its last "/".
        const std::size_t slash = BaseDir.rfind('/');
        if (slash != std::string::npos)
            ScanFolder(BaseDir.substr(0, slash + 1), ScanSubdirs, SoundItems, rows);
    }
    if (Sorted) {
        // Equal names keep the order the scan met them in.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
        });
    }

    QStringList texts;
    texts.reserve(static_cast<qsizetype>(std::max<std::size_t>(rows.size(), kWallpaperRows)));
    for (const Row& row : rows)
        texts.push_back(row.text);
    if (UseWallpaper) {
        while (texts.size() < kWallpaperRows)
            texts.push_back(QString());
    }
    // One insertion for all rows; the entries are attached afterwards.
    ListBox1->addItems(texts);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ListBox1->item(static_cast<int>(i))
            ->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(rows[i].entry)));
    }
}

BoxItemDataType* EntryOfRow(const QListWidget* ListBox1, int row)
{
    if (!ListBox1 || row < 0 || row >= ListBox1->count())
        return nullptr;
    const QVariant data = ListBox1->item(row)->data(Qt::UserRole);
    if (!data.isValid())
        return nullptr;
    return reinterpret_cast<BoxItemDataType*>(data.value<quintptr>());
}
