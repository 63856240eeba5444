/*
 * Lists a directory's regular files and subdirectories and gives a directory's device and inode
 * numbers as its identity. Both functions open the path first and take the identity from that
 * descriptor, so it belongs to the directory really opened. The listing then hands the descriptor
 * to a readdir stream and classifies entries relative to it.
 */
#include "platform/files/DirListing.h"

#include "platform/files/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

std::optional<DirId> directoryId(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    struct stat self { };
    if (!fd || ::fstat(fd.get(), &self) != 0)
        return std::nullopt;
    return DirId { static_cast<std::uint64_t>(self.st_dev),
        static_cast<std::uint64_t>(self.st_ino) };
}

DirListing listDirectory(const std::string& path)
{
    DirListing result;
    if (path.empty() || path.find('\0') != std::string::npos)
        return result;

    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return result;
    struct stat self { };
    if (::fstat(fd.get(), &self) != 0)
        return result;
    // fdopendir takes the descriptor over only on success; on failure fd still closes it.
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        return result;
    fd.release(); // the listing owns it now
    result.id
        = { static_cast<std::uint64_t>(self.st_dev), static_cast<std::uint64_t>(self.st_ino) };

    for (;;) {
        // readdir returns null both at the end and on an error, and fstatat below can leave errno
        // set, so it is cleared before each call.
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (!d)
            break;
        const char* name = d->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Most file systems report the type; only links and unknown types need a stat, which
        // follows links (a dangling one fails) and never opens the entry.
        unsigned char type = d->d_type;
        std::uint64_t inode = d->d_ino;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st { };
            if (::fstatat(::dirfd(dir), name, &st, 0) != 0)
                continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            // For a link this replaces the link's own inode with its target's.
            inode = st.st_ino;
        }
        if (type == DT_REG)
            result.entries.push_back({ name, false, inode });
        else if (type == DT_DIR)
            result.entries.push_back({ name, true, inode });
    }
    // Taken before closedir, which may change errno; entries read before an error are kept.
    result.ok = (errno == 0);
    ::closedir(dir);
    return result;
}

} // namespace platform::files
