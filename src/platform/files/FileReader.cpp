/*
 * Opens one regular file and reads exact ranges of it at given offsets. open() stores the
 * descriptor and size only after its checks pass, so a refused file leaves the reader closed;
 * readAt() uses pread, which leaves the file position alone.
 */
#include "platform/files/FileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::files {

void FileReader::close()
{
    m_fd.close();
    m_size = 0;
}

FileReader::Result FileReader::open(const std::string& path)
{
    close();
    if (path.empty() || path.find('\0') != std::string::npos)
        return Result::CannotOpen;
    UniqueFd fd;
    do {
        // The target is empty here, so the assignment closes nothing and errno still comes from
        // open.
        fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    } while (!fd && errno == EINTR);
    if (!fd)
        return Result::CannotOpen;
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Result::CannotOpen;
    if (st.st_size <= 0)
        return Result::Empty;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    m_fd = std::move(fd);
    m_size = static_cast<std::uint64_t>(st.st_size);
    return Result::Ok;
}

bool FileReader::readAt(std::uint64_t offset, void* into, std::size_t bytes) const
{
    // A larger offset would not fit pread's signed off_t.
    if (!m_fd || offset > std::uint64_t(std::numeric_limits<off_t>::max()))
        return false;
    auto* out = static_cast<char*>(into);
    while (bytes > 0) {
        const ssize_t n = ::pread(m_fd.get(), out, bytes, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early; the buffer may already hold part of the data.
        if (n <= 0)
            return false;
        out += n;
        offset += std::uint64_t(n);
        bytes -= std::size_t(n);
    }
    return true;
}

} // namespace platform::files
