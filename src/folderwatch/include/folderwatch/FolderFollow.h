#pragma once
// Keeps the sound list in step with its folder: watches it and, on a change, scans it again
// off the UI thread and applies the difference in one step, without disturbing what plays.
// Another folder listed is scanned at once. UI thread only.

#include "folderwatch/FolderWatcher.h"
#include "folderwatch/ListRefresh.h"

#include "folderwatch/BackgroundTask.h"

#include <QObject>

#include <cstdint>

class Player;
class QListWidget;

class FolderFollow : public QObject {
    Q_OBJECT
public:
    // `entries` owns the rows' entries of `list`; `rules` are those of the first fill.
    FolderFollow(QListWidget* list, SoundEntries& entries, ScanRules rules, Player& player,
        QObject* parent = nullptr);

    // Starts watching the listed folder.
    void start();
    // Stops watching; a scan under way is dropped.
    void stop();
    // Lists `folder` (ends with "/") instead: what plays goes on, the loaded row follows its
    // file if the new list has it. True when the rows changed.
    bool listFolder(const std::string& folder);
    const ScanRules& rules() const { return m_rules; }
    FolderWatcher& watcher() { return m_watcher; }

signals:
    // The rows changed (or a scan of a change was applied).
    void listChanged();
    // The listed folder was renamed or moved to `folder`.
    void folderMoved(const std::string& folder);

private:
    // What a background scan brings: the rows, which of the listed rows they keep, and the
    // rows' hashes for the scan after it.
    struct Scan {
        ScannedRows rows;
        std::vector<int> kept;
        RowHashes hashes;
    };
    void folderChanged();
    bool refresh();
    void scanInBackground();
    void backgroundScanDone(Scan scan);

    QListWidget* m_list;
    SoundEntries& m_entries;
    ScanRules m_rules;
    Player& m_player;
    FolderWatcher m_watcher;
    BackgroundTask<Scan> m_scan { this,
        [this](Scan scan) { backgroundScanDone(std::move(scan)); } };
    RowHashes m_listedHashes; // of the rows as listed now, when m_hashesKnown
    bool m_hashesKnown = false;
    bool m_scanAgain = false; // a change came while m_scan ran
    // Bumped whenever the list is filled another way or the watch stops: a background scan
    // started before then is dropped.
    std::uint64_t m_generation = 0;
    std::uint64_t m_scanGeneration = 0; // of the scan m_scan runs
};
