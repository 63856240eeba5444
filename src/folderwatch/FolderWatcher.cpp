#include "folderwatch/FolderWatcher.h"

#include "platform/files/DirListing.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QStringList>

#include <fcntl.h>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The folders a scan of folder enters, in its order: hidden folders are skipped and a folder
// met again (same device and inode, through a link) is not entered twice.
// ids gets each folder's device and inode.
std::vector<std::string> foldersOf(const std::string& folder, bool subfolders,
    std::vector<std::pair<std::uint64_t, std::uint64_t>>& ids)
{
    std::vector<std::string> out;
    ids.clear();
    // One folder needs no listing, which in a folder of many files would be the whole cost.
    if (!subfolders) {
        if (const auto id = platform::files::directoryId(folder)) {
            out.push_back(folder);
            ids.push_back({ id->device, id->inode });
        }
        return out;
    }
    std::set<std::pair<std::uint64_t, std::uint64_t>> entered;
    std::vector<std::string> pending { folder };
    while (!pending.empty()) {
        std::string current = std::move(pending.back());
        pending.pop_back();
        const auto listing = platform::files::listDirectory(current);
        if (!listing.ok || !entered.insert({ listing.id.device, listing.id.inode }).second)
            continue;
        out.push_back(current);
        ids.push_back({ listing.id.device, listing.id.inode });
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

FolderWatcher::~FolderWatcher() { stop(); }

void FolderWatcher::watch(const std::string& folder, bool subfolders)
{
    ++m_generation;
    m_walkAgain = false;
    m_folder = folder;
    m_subfolders = subfolders;
    arm();
    watchSelf();
}

void FolderWatcher::stop()
{
    ++m_generation;
    m_walkAgain = false;
    m_folder.clear();
    m_settle.stop();
    delete m_watcher;
    m_watcher = nullptr;
    m_folders.clear();
    m_folderIds.clear();
    stopWatchingSelf();
}

void FolderWatcher::stopWatchingSelf()
{
    delete m_selfNotifier;
    m_selfNotifier = nullptr;
    if (m_selfNotify >= 0)
        ::close(m_selfNotify);
    if (m_selfFd >= 0)
        ::close(m_selfFd);
    m_selfNotify = m_selfFd = -1;
}

void FolderWatcher::watchSelf()
{
    stopWatchingSelf();
    if (m_folder.empty())
        return;
    m_selfFd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    m_selfNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_selfFd < 0 || m_selfNotify < 0
        || ::inotify_add_watch(
               m_selfNotify, m_folder.c_str(), IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR)
            < 0) {
        stopWatchingSelf();
        return;
    }
    m_selfNotifier = new QSocketNotifier(m_selfNotify, QSocketNotifier::Read, this);
    connect(m_selfNotifier, &QSocketNotifier::activated, this, &FolderWatcher::selfChanged);
}

void FolderWatcher::selfChanged()
{
    alignas(inotify_event) char events[4096];
    while (::read(m_selfNotify, events, sizeof events) > 0) { }
    // Where the folder went: the kernel keeps the handle's path up to date.
    char moved[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(m_selfFd);
    const ssize_t n = ::readlink(link.c_str(), moved, sizeof moved - 1);
    struct stat st { };
    if (n > 0 && moved[0] == '/' && ::fstat(m_selfFd, &st) == 0 && st.st_nlink > 0) {
        std::string folder(moved, std::size_t(n));
        if (!folder.ends_with('/'))
            folder += '/';
        if (folder != m_folder) {
            watch(folder, m_subfolders);
            emit folderMoved(folder);
            return;
        }
    }
    // Removed: the list empties as for a removed file.
    changeSeen();
}

void FolderWatcher::arm()
{
    FolderIds ids;
    std::vector<std::string> folders
        = m_folder.empty() ? std::vector<std::string>() : foldersOf(m_folder, m_subfolders, ids);
    armWith(std::move(folders), std::move(ids));
}

void FolderWatcher::armWith(std::vector<std::string> folders, FolderIds ids)
{ // The same folders at the same paths: their watches still hold. Adding or dropping a
    // folder's watch makes the kernel visit every entry of that folder, milliseconds in a
    // folder of many files, so they are kept.
    if (m_watcher && folders == m_folders && ids == m_folderIds)
        return;
    // Otherwise a fresh watcher, so a folder renamed or removed meanwhile leaves no stale
    // watch behind.
    delete m_watcher;
    m_watcher = nullptr;
    m_folders = std::move(folders);
    m_folderIds = std::move(ids);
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
    if (!m_subfolders) {
        arm(); // one folder: nothing is listed
        emit folderChanged();
        return;
    }
    if (m_walk.isRunning()) {
        m_walkAgain = true;
        return;
    }
    m_walkAgain = false;
    m_walkGeneration = m_generation;
    m_walk.start([folder = m_folder] {
        Walk walk;
        walk.folders = foldersOf(folder, true, walk.ids);
        return walk;
    });
}

void FolderWatcher::walkDone(Walk walk)
{
    // Of no use when watch() or stop() came since.
    if (m_walkGeneration == m_generation) {
        armWith(std::move(walk.folders), std::move(walk.ids));
        emit folderChanged();
    }
    if (m_walkAgain)
        settle();
}
