#include "folderwatch/FolderWatcher.h"

#include "platform/files/DirListing.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QStringList>

#include <set>
#include <utility>

namespace {

// The folders a scan of folder enters, in its order: hidden folders are skipped and a folder
// met again (same device and inode, through a link) is not entered twice.
std::vector<std::string> foldersOf(const std::string& folder, bool subfolders)
{
    std::vector<std::string> out;
    std::set<std::pair<std::uint64_t, std::uint64_t>> entered;
    std::vector<std::string> pending { folder };
    while (!pending.empty()) {
        std::string current = std::move(pending.back());
        pending.pop_back();
        const auto listing = platform::files::listDirectory(current);
        if (!listing.ok || !entered.insert({ listing.id.device, listing.id.inode }).second)
            continue;
        out.push_back(current);
        if (!subfolders)
            continue;
        // Reversed onto the stack, so folders come off in listing order (depth first).
        for (auto e = listing.entries.rbegin(); e != listing.entries.rend(); ++e) {
            if (e->isDirectory && !e->isHidden())
                pending.push_back(current + e->name + "/");
        }
    }
    return out;
}

} // namespace

FolderWatcher::FolderWatcher(QObject* parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &FolderWatcher::settle);
}

FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::watch(const std::string& folder, bool subfolders)
{
    m_folder = folder;
    m_subfolders = subfolders;
    arm();
}

void FolderWatcher::stop()
{
    m_folder.clear();
    m_settle.stop();
    delete m_watcher;
    m_watcher = nullptr;
    m_folders.clear();
}

void FolderWatcher::arm()
{
    // A fresh watcher each time, so a folder renamed or removed meanwhile leaves no stale
    // watch behind; it costs one call per folder, and only after a change.
    delete m_watcher;
    m_watcher = nullptr;
    m_folders = m_folder.empty() ? std::vector<std::string>() : foldersOf(m_folder, m_subfolders);
    if (m_folders.empty())
        return;
    QStringList paths;
    paths.reserve(qsizetype(m_folders.size()));
    for (const std::string& f : m_folders)
        paths.push_back(QFile::decodeName(QByteArray::fromStdString(f)));
    m_watcher = new QFileSystemWatcher(this);
    // Folders beyond the system's inotify limit stay unwatched; the rest still work.
    m_watcher->addPaths(paths);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderWatcher::changeSeen);
}

void FolderWatcher::changeSeen()
{
    // Not restarted by later changes: a folder that keeps changing still refreshes.
    if (!m_settle.isActive())
        m_settle.start();
}

void FolderWatcher::settle()
{
    if (m_folder.empty())
        return;
    arm();
    emit folderChanged();
}
