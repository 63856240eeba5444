#include "folderwatch/ListRefresh.h"

#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>

#include <vector>

namespace {

// The path behind each row; filler rows give an empty path.
std::vector<std::string> pathsOf(const QListWidget* list)
{
    std::vector<std::string> paths;
    paths.reserve(std::size_t(list->count()));
    for (int row = 0; row < list->count(); ++row) {
        const SoundEntry* entry = entryOfRow(list, row);
        paths.push_back(entry ? entry->fullPath : std::string());
    }
    return paths;
}

std::string pathAt(const std::vector<std::string>& paths, int row)
{
    return row >= 0 && std::size_t(row) < paths.size() ? paths[std::size_t(row)] : std::string();
}

int rowOf(const std::vector<std::string>& paths, const std::string& path)
{
    if (path.empty())
        return -1;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] == path)
            return int(i);
    }
    return -1;
}

// The row of the file that was at `row` of `before`: under its own path, or else, when that
// path is gone, under the new name of the same file (a rename or a move within the list) as
// long as it is still the same kind of sound.
int followedRow(const QListWidget* beforeList, int row, const std::vector<std::string>& after,
    const QListWidget* afterList)
{
    const SoundEntry* was = entryOfRow(beforeList, row);
    if (!was)
        return -1;
    const int samePath = rowOf(after, was->fullPath);
    if (samePath >= 0)
        return samePath;
    if (was->inode == 0)
        return -1;
    for (int i = 0; i < afterList->count(); ++i) {
        const SoundEntry* now = entryOfRow(afterList, i);
        if (now && now->device == was->device && now->inode == was->inode && now->kind == was->kind)
            return i;
    }
    return -1;
}

} // namespace

bool refreshSoundList(
    QListWidget* list, SoundEntries& items, const ScanRules& rules, int32_t& loadedIndex)
{
    // The scan fills a list of its own first, so an unchanged folder leaves the shown one be.
    QListWidget scanned;
    SoundEntries scannedItems;
    fillSoundList(
        &scanned, scannedItems, rules.baseDir, rules.subfolders, rules.sorted, rules.wallpaper);
    const std::vector<std::string> before = pathsOf(list);
    const std::vector<std::string> after = pathsOf(&scanned);
    if (before == after)
        return false;

    const int currentRow = followedRow(list, list->currentRow(), after, &scanned);
    const int loadedRow = followedRow(list, loadedIndex, after, &scanned);
    const std::string top = pathAt(before, list->indexAt(QPoint(0, 0)).row());
    const int scroll = list->verticalScrollBar()->value();

    const QSignalBlocker blocker(list);
    // The scanned rows move over whole, with whatever the fill put in them.
    std::vector<QListWidgetItem*> rows(std::size_t(scanned.count()));
    for (int row = scanned.count() - 1; row >= 0; --row)
        rows[std::size_t(row)] = scanned.takeItem(row);
    list->clear();
    for (QListWidgetItem* row : rows)
        list->addItem(row);
    items.swap(scannedItems);

    if (currentRow >= 0)
        list->setCurrentRow(currentRow);
    loadedIndex = loadedRow;
    // The row that was at the top stays there; if it went, the old offset is kept.
    const int topRow = rowOf(after, top);
    if (topRow >= 0)
        list->scrollToItem(list->item(topRow), QAbstractItemView::PositionAtTop);
    else
        list->verticalScrollBar()->setValue(scroll);
    return true;
}
