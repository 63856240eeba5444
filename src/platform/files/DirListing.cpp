#include "platform/files/DirListing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

DirListing listDirectory(const std::string& path)
{
    DirListing result;
    if (path.empty() || path.find('\0') != std::string::npos)
        return result;

    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return result;
    struct stat self { };
    if (::fstat(fd, &self) != 0) {
        ::close(fd);
        return result;
    }
    DIR* dir = ::fdopendir(fd); // takes ownership of fd
    if (!dir) {
        ::close(fd);
        return result;
    }
    result.id
        = { static_cast<std::uint64_t>(self.st_dev), static_cast<std::uint64_t>(self.st_ino) };

    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (!d)
            break;
        const char* name = d->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Follow links: a link to a file lists as the file, a dangling one fails here.
        struct stat st { };
        if (::fstatat(::dirfd(dir), name, &st, 0) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            result.entries.push_back({ name, false });
        else if (S_ISDIR(st.st_mode))
            result.entries.push_back({ name, true });
    }
    result.ok = (errno == 0);
    ::closedir(dir);
    return result;
}

} // namespace platform::files
