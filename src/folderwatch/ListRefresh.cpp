#include "folderwatch/ListRefresh.h"

#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// Sets from[j] for the rows kept by a shortest edit script turning before[b0, b1) into
// after[a0, a1), when it has at most kMaxEdits edits; false (from untouched) otherwise.
bool keptByFewEdits(const RowHashes& before, const RowHashes& after, std::size_t b0, std::size_t b1,
    std::size_t a0, std::size_t a1, std::vector<int>& from)
{
    constexpr int kMaxEdits = 64;
    const int n = int(b1 - b0), m = int(a1 - a0);
    const auto same = [&](int x, int y) {
        return before[b0 + std::size_t(x)] != 0
            && before[b0 + std::size_t(x)] == after[a0 + std::size_t(y)];
    };
    // v[k + offset]: the furthest x on diagonal k (x - y = k); trace[d] is v before step d.
    const int offset = kMaxEdits + 1;
    std::vector<int> v(std::size_t(2 * offset + 1), 0);
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= kMaxEdits && found < 0; ++d) {
        trace.push_back(v);
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d
                        || (k != d
                            && v[std::size_t(k - 1 + offset)] < v[std::size_t(k + 1 + offset)]))
                ? v[std::size_t(k + 1 + offset)]
                : v[std::size_t(k - 1 + offset)] + 1;
            int y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            v[std::size_t(k + offset)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0)
        return false;
    int x = n, y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& w = trace[std::size_t(d)];
        const int k = x - y;
        const int previousK
            = (k == -d
                  || (k != d && w[std::size_t(k - 1 + offset)] < w[std::size_t(k + 1 + offset)]))
            ? k + 1
            : k - 1;
        const int previousX = w[std::size_t(previousK + offset)];
        const int previousY = previousX - previousK;
        for (; x > previousX && y > previousY; --x, --y)
            from[a0 + std::size_t(y - 1)] = int(b0 + std::size_t(x - 1));
        x = previousX;
        y = previousY;
    }
    for (; x > 0 && y > 0; --x, --y)
        from[a0 + std::size_t(y - 1)] = int(b0 + std::size_t(x - 1));
    return true;
}

// The row after of the file that was before's `row`: under its own path, or else, when that
// path is gone, under the new name of the same file (a rename or a move within the list) as
// long as it is still the same kind of sound.
int followedRow(const SoundEntries& before, int row, const std::vector<int>& keptFrom,
    const RowHashes& after, const ScannedRows& scanned)
{
    if (row < 0 || std::size_t(row) >= before.size())
        return -1;
    const SoundEntry& was = *before[std::size_t(row)];
    for (std::size_t j = 0; j < keptFrom.size(); ++j) {
        if (keptFrom[j] == row)
            return int(j);
    }
    // Not kept in place: the same path may still be there, moved by a change of order.
    const std::uint64_t hash = was.pathHash != 0 ? was.pathHash : pathHash(was.fullPath);
    for (std::size_t j = 0; j < after.size(); ++j) {
        if (after[j] == hash)
            return int(j);
    }
    if (was.inode == 0)
        return -1;
    for (std::size_t j = 0; j < scanned.size(); ++j) {
        const SoundEntry& now = *scanned[j].entry;
        if (now.device == was.device && now.inode == was.inode && now.kind == was.kind)
            return int(j);
    }
    return -1;
}

int rowOfHash(const RowHashes& hashes, std::uint64_t hash)
{
    if (hash == 0)
        return -1;
    const auto found = std::find(hashes.begin(), hashes.end(), hash);
    return found == hashes.end() ? -1 : int(found - hashes.begin());
}

} // namespace

RowHashes rowHashesOf(const SoundEntries& items, int rows)
{
    RowHashes hashes(std::size_t(std::max(rows, 0)), 0);
    for (std::size_t i = 0; i < items.size() && i < hashes.size(); ++i) {
        const SoundEntry& entry = *items[i];
        hashes[i] = entry.pathHash != 0 ? entry.pathHash : pathHash(entry.fullPath);
    }
    return hashes;
}

RowHashes rowHashesOf(const ScannedRows& scanned, bool wallpaper)
{
    RowHashes hashes(std::max(scanned.size(), std::size_t(wallpaper ? kWallpaperRows : 0)), 0);
    for (std::size_t j = 0; j < scanned.size(); ++j)
        hashes[j] = scanned[j].entry->pathHash;
    return hashes;
}

std::vector<int> keptRows(const RowHashes& before, const RowHashes& after)
{
    std::vector<int> from(after.size(), -1);
    const std::size_t n = before.size(), m = after.size();
    std::size_t head = 0;
    while (head < n && head < m && before[head] == after[head]) {
        from[head] = int(head);
        ++head;
    }
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head && before[n - 1 - tail] == after[m - 1 - tail]) {
        from[m - 1 - tail] = int(n - 1 - tail);
        ++tail;
    }
    if (head + tail == n || head + tail == m)
        return from;

    // Few edits (the usual change: a file or two): the shortest edit script (Myers) finds
    // them in about (rows x edits) steps. Many: the general way below.
    if (keptByFewEdits(before, after, head, n - tail, head, m - tail, from))
        return from;

    std::unordered_map<std::uint64_t, int> rowBefore;
    rowBefore.reserve(n - head - tail);
    for (std::size_t i = head; i < n - tail; ++i) {
        if (before[i] != 0)
            rowBefore.emplace(before[i], int(i));
    }
    // Patience sorting: tops[l] is the after-row ending the best run of length l + 1, and
    // topRows[l] the before-row it keeps.
    std::vector<int> tops, topRows;
    std::vector<int> previous(m, -1), keptRow(m, -1);
    for (std::size_t j = head; j < m - tail; ++j) {
        const auto found = after[j] == 0 ? rowBefore.end() : rowBefore.find(after[j]);
        if (found == rowBefore.end())
            continue;
        const int i = found->second;
        keptRow[j] = i;
        const std::size_t place
            = std::size_t(std::lower_bound(topRows.begin(), topRows.end(), i) - topRows.begin());
        if (place > 0)
            previous[j] = tops[place - 1];
        if (place == tops.size()) {
            tops.push_back(int(j));
            topRows.push_back(i);
        } else {
            tops[place] = int(j);
            topRows[place] = i;
        }
    }
    for (int j = tops.empty() ? -1 : tops.back(); j >= 0; j = previous[std::size_t(j)])
        from[std::size_t(j)] = keptRow[std::size_t(j)];
    return from;
}

bool applyScannedRows(QListWidget* list, SoundEntries& items, ScannedRows& scanned, bool wallpaper,
    int32_t& loadedIndex, const std::vector<int>* keptFromList)
{
    const RowHashes after = rowHashesOf(scanned, wallpaper);
    // The rows are items in order, then filler rows; anything else is shown anew.
    const bool aligned = std::size_t(list->count()) >= items.size()
        && (items.empty()
            || (entryOfRow(list, 0) == items.front().get()
                && entryOfRow(list, int(items.size()) - 1) == items.back().get()));
    std::vector<int> from;
    if (!aligned)
        from.assign(after.size(), -1);
    else if (keptFromList && keptFromList->size() == after.size())
        from = *keptFromList;
    else
        from = keptRows(rowHashesOf(items, list->count()), after);

    bool same = aligned && std::size_t(list->count()) == after.size();
    for (std::size_t j = 0; same && j < from.size(); ++j)
        same = from[j] == int(j);
    if (same) {
        // Same files: a file replaced under its name is known by its new identity.
        for (std::size_t j = 0; j < scanned.size(); ++j) {
            items[j]->device = scanned[j].entry->device;
            items[j]->inode = scanned[j].entry->inode;
        }
        return false;
    }

    const int currentRow = followedRow(items, list->currentRow(), from, after, scanned);
    const int loadedRow = followedRow(items, loadedIndex, from, after, scanned);
    const QModelIndex topIndex = list->indexAt(QPoint(0, 0));
    const std::uint64_t top = topIndex.isValid() && std::size_t(topIndex.row()) < items.size()
        ? pathHash(items[std::size_t(topIndex.row())]->fullPath)
        : 0;
    const int scroll = list->verticalScrollBar()->value();

    // The entries in their new rows: kept ones move over (with their new identity), new ones
    // come from the scan. Those left in `items` go with the rows that showed them.
    SoundEntries entries(scanned.size());
    std::vector<bool> kept(std::size_t(list->count()), false);
    for (std::size_t j = 0; j < from.size(); ++j) {
        if (from[j] < 0)
            continue;
        kept[std::size_t(from[j])] = true;
        if (j < scanned.size()) {
            entries[j] = std::move(items[std::size_t(from[j])]);
            entries[j]->device = scanned[j].entry->device;
            entries[j]->inode = scanned[j].entry->inode;
        }
    }

    const QSignalBlocker blocker(list);
    if (!aligned) {
        list->clear();
        kept.clear();
    }
    // Rows that go, as runs from the bottom up, so the rows above keep their numbers.
    for (int row = int(kept.size()) - 1; aligned && row >= 0;) {
        if (kept[std::size_t(row)]) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !kept[std::size_t(first - 1)])
            --first;
        list->model()->removeRows(first, row - first + 1);
        row = first - 1;
    }
    // New rows, as runs from the top down, each where it ends up.
    for (std::size_t j = 0; j < from.size();) {
        if (from[j] >= 0) {
            ++j;
            continue;
        }
        const std::size_t first = j;
        QStringList texts;
        std::vector<const SoundEntry*> pointers;
        for (; j < from.size() && from[j] < 0; ++j) {
            if (j < scanned.size()) {
                entries[j] = std::move(scanned[j].entry);
                texts.push_back(std::move(scanned[j].text));
                pointers.push_back(entries[j].get());
            } else {
                texts.push_back(QString());
                pointers.push_back(nullptr);
            }
        }
        insertSoundRows(list, int(first), texts, pointers);
    }
    items.swap(entries);
    entries.clear(); // the entries of the rows that went

    if (currentRow >= 0) {
        list->setCurrentRow(currentRow);
    } else {
        list->selectionModel()->clear();
    }
    loadedIndex = loadedRow;
    // The row that was at the top stays there; if it went, the old offset is kept.
    const int topRow = rowOfHash(after, top);
    if (topRow >= 0)
        list->scrollToItem(list->item(topRow), QAbstractItemView::PositionAtTop);
    else
        list->verticalScrollBar()->setValue(scroll);
    return true;
}

bool refreshSoundList(
    QListWidget* list, SoundEntries& items, const ScanRules& rules, int32_t& loadedIndex)
{
    ScannedRows scanned = scanSounds(rules.baseDir, rules.subfolders, rules.sorted);
    return applyScannedRows(list, items, scanned, rules.wallpaper, loadedIndex);
}
