#include "folderwatch/FolderFollow.h"

#include "playback/Player.h"

FolderFollow::FolderFollow(
    QListWidget* list, SoundEntries& entries, ScanRules rules, Player& player, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_entries(entries)
    , m_rules(std::move(rules))
    , m_player(player)
{
    connect(&m_watcher, &FolderWatcher::folderChanged, this, &FolderFollow::folderChanged);
    // A renamed listed folder is followed: its rows point into the new path, and the
    // loaded and current rows follow their files there.
    connect(&m_watcher, &FolderWatcher::folderMoved, this, [this](const std::string& folder) {
        m_rules.baseDir = folder;
        m_player.setBaseDir(folder);
        refresh();
        emit listChanged();
        emit folderMoved(folder);
    });
}

void FolderFollow::start() { m_watcher.watch(m_rules.baseDir, m_rules.subfolders); }

void FolderFollow::stop() { m_watcher.stop(); }

bool FolderFollow::refresh()
{
    int32_t loadedRow = m_player.state().loadedRow;
    const bool changed = refreshSoundList(m_list, m_entries, m_rules, loadedRow);
    m_player.setLoadedRow(loadedRow);
    return changed;
}

void FolderFollow::folderChanged()
{
    refresh();
    emit listChanged();
}

bool FolderFollow::listFolder(const std::string& folder)
{
    m_rules.baseDir = folder;
    m_player.setBaseDir(folder);
    const bool changed = refresh();
    if (changed)
        m_player.folderListed();
    start();
    emit listChanged();
    return changed;
}
