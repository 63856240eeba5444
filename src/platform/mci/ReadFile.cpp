/*
 * Loads a regular file into a byte vector, sized up front from fstat and trimmed at the end to the
 * bytes that read delivered.
 */
#include "ReadFile.h"

#include "platform/mci/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mci {

int readWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::size_t maxBytes)
{
    // O_NONBLOCK keeps open from waiting for a writer when the path names a FIFO, which the
    // S_ISREG test then turns away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return kCannotOpenFile;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kCannotOpenFile;
    }
    if (std::size_t(st.st_size) > maxBytes) {
        ::close(fd);
        return kInvalidFile;
    }
    bytes.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    bytes.resize(done);
    return kOk;
}

} // namespace mci
