#pragma once
// Tells when the listed folder's files change, so the list can be scanned again.

#include "folderwatch/BackgroundTask.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QFileSystemWatcher;
class QSocketNotifier;

// Watches a folder and, when asked, every subfolder the scan would enter. A burst of changes
// (a copy of many files, an editor's save-and-rename) gives one folderChanged(), kSettle
// after its first change, however long the burst goes on. Idle, it costs nothing: the kernel
// reports changes (inotify), nothing is polled. UI thread only.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 250; // from the first change to folderChanged()

    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Starts watching folder (bytes; ends with "/"), and with subfolders every non-hidden
    // folder below it that is not reached twice through links. Replaces an earlier watch.
    void watch(const std::string& folder, bool subfolders);
    void stop();

    // The folders watched now (each ends with "/"), in scan order.
    const std::vector<std::string>& watchedFolders() const { return m_folders; }

signals:
    // Something in a watched folder was added, removed or renamed. The watch has already
    // been renewed (with subfolders, by a walk off the UI thread), so folders created
    // meanwhile are watched too.
    void folderChanged();
    // The listed folder itself was renamed or moved; it is now at `folder` (ends with "/").
    // The watch follows it there.
    void folderMoved(const std::string& folder);

private:
    using FolderIds = std::vector<std::pair<std::uint64_t, std::uint64_t>>; // device, inode
    struct Walk {
        std::vector<std::string> folders;
        FolderIds ids;
    };

    void changeSeen();
    void settle();
    void walkDone(Walk walk);
    void arm();
    void armWith(std::vector<std::string> folders, FolderIds ids);
    void watchSelf();
    void stopWatchingSelf();
    void selfChanged();

    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_settle;
    std::string m_folder; // the listed folder, ends with "/"; empty when not watching
    bool m_subfolders = false;
    std::vector<std::string> m_folders;
    FolderIds m_folderIds; // of each of m_folders
    // With subfolders, the walk that renews the watch after a change lists every folder whole;
    // it runs off the UI thread. A walk begun before the last watch() or stop() is dropped.
    BackgroundTask<Walk> m_walk { this, [this](Walk walk) { walkDone(std::move(walk)); } };
    bool m_walkAgain = false; // a change settled while m_walk ran
    std::uint64_t m_generation = 0;
    std::uint64_t m_walkGeneration = 0;

    // The listed folder itself: an inotify watch for its rename or removal (which the
    // watcher above does not report for the folders it watches), and a handle that tells
    // where it went.
    int m_selfNotify = -1;
    int m_selfFd = -1;
    QSocketNotifier* m_selfNotifier = nullptr;
};
