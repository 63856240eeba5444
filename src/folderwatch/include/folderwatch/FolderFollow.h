#pragma once
// Keeps the sound list in step with its folder: watches it and, on a change or when another
// folder is listed, scans again without disturbing what plays. UI thread only.

#include "folderwatch/FolderWatcher.h"
#include "folderwatch/ListRefresh.h"

#include <QObject>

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
    void stop();
    // Lists `folder` (ends with "/") instead: what plays goes on, the loaded row follows its
    // file if the new list has it. True when the rows changed.
    bool listFolder(const std::string& folder);
    const ScanRules& rules() const { return m_rules; }
    FolderWatcher& watcher() { return m_watcher; }

signals:
    // The rows changed.
    void listChanged();
    // The listed folder was renamed or moved to `folder`.
    void folderMoved(const std::string& folder);

private:
    void folderChanged();
    bool refresh();

    QListWidget* m_list;
    SoundEntries& m_entries;
    ScanRules m_rules;
    Player& m_player;
    FolderWatcher m_watcher;
};
