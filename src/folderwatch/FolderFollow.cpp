#include "folderwatch/FolderFollow.h"

#include "playback/Player.h"

#include <QListWidget>

#include <thread>

FolderFollow::FolderFollow(
    QListWidget* list, SoundEntries& entries, ScanRules rules, Player& player, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_entries(entries)
    , m_rules(std::move(rules))
    , m_player(player)
{
    connect(&m_watcher, &FolderWatcher::folderChanged, this, &FolderFollow::folderChanged);
    // A renamed listed folder is followed: its rows point into the new path at once (the same
    // files are there), and a scan there brings anything else that changed.
    connect(&m_watcher, &FolderWatcher::folderMoved, this, [this](const std::string& folder) {
        const std::string old = m_rules.baseDir;
        for (const auto& entry : m_entries) {
            if (entry->fullPath.starts_with(old)) {
                entry->fullPath.replace(0, old.size(), folder);
                entry->pathHash = pathHash(entry->fullPath);
            }
        }
        m_rules.baseDir = folder;
        m_player.setBaseDir(folder);
        ++m_generation; // a scan of the old path is of no use
        m_hashesKnown = false;
        scanInBackground();
        emit listChanged();
        emit folderMoved(folder);
    });
}

void FolderFollow::start() { m_watcher.watch(m_rules.baseDir, m_rules.subfolders); }

void FolderFollow::stop()
{
    m_watcher.stop();
    ++m_generation;
    m_scanAgain = false;
}

bool FolderFollow::refresh()
{
    int32_t loadedRow = m_player.state().loadedRow;
    const bool changed = refreshSoundList(m_list, m_entries, m_rules, loadedRow);
    m_player.setLoadedRow(loadedRow);
    return changed;
}

void FolderFollow::folderChanged() { scanInBackground(); }

void FolderFollow::scanInBackground()
{
    if (m_scan.isRunning()) {
        m_scanAgain = true;
        return;
    }
    m_scanAgain = false;
    m_scanGeneration = m_generation;
    if (!m_hashesKnown) {
        m_listedHashes = rowHashesOf(m_entries, m_list->count());
        m_hashesKnown = true;
    }
    // The scan and its comparison with the list run off the UI thread, against a copy of the
    // listed rows' hashes; the list cannot change meanwhile but through this object, which
    // then drops the scan.
    m_scan.start([rules = m_rules, before = m_listedHashes] {
        Scan scan;
        scan.rows = scanSounds(rules.baseDir, rules.subfolders, rules.sorted);
        scan.hashes = rowHashesOf(scan.rows, rules.wallpaper);
        scan.kept = keptRows(before, scan.hashes);
        return scan;
    });
}

void FolderFollow::backgroundScanDone(Scan scan)
{
    if (m_scanGeneration == m_generation) {
        int32_t loadedRow = m_player.state().loadedRow;
        applyScannedRows(m_list, m_entries, scan.rows, m_rules.wallpaper, loadedRow, &scan.kept);
        m_player.setLoadedRow(loadedRow);
        m_listedHashes.swap(scan.hashes);
        emit listChanged();
    }
    // A scan of many files leaves as many small blocks to free: a worker frees them.
    std::thread([garbage = std::move(scan)] {}).detach();
    if (m_scanAgain)
        scanInBackground();
}

bool FolderFollow::listFolder(const std::string& folder)
{
    ++m_generation;
    m_scanAgain = false;
    m_hashesKnown = false;
    m_rules.baseDir = folder;
    m_player.setBaseDir(folder);
    const bool changed = refresh();
    if (changed)
        m_player.folderListed();
    start();
    emit listChanged();
    return changed;
}
