/*
 * Maps a whole regular file into memory and owns that mapping until close, move or destruction.
 * open() drops the old mapping first, checks the file through its descriptor, and stores pointer
 * and size only once mmap has succeeded, so the two are set and cleared together.
 */
#include "platform/files/MappedFile.h"

#include "platform/files/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::files {

namespace {

    int openNonBlocking(const std::string& path)
    {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }

} // namespace

MappedFile::~MappedFile() { close(); }

// The emptied source unmaps nothing when it is destroyed.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    // Without this check self-assignment would unmap the data and lose it.
    if (this != &other) {
        close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void MappedFile::close()
{
    // munmap needs the mapped length, so m_size is cleared afterwards.
    if (m_data)
        ::munmap(m_data, static_cast<std::size_t>(m_size));
    m_data = nullptr;
    m_size = 0;
}

MappedFile::Result MappedFile::open(const std::string& path)
{
    close();
    if (path.empty() || path.find('\0') != std::string::npos)
        return Result::CannotOpen;

    UniqueFd fd(openNonBlocking(path));
    if (!fd)
        return Result::CannotOpen;

    struct stat st { };
    // The non-blocking open lets a FIFO get this far, where it is refused.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Result::CannotOpen;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    // mmap rejects a zero length, and a size_t narrower than 64 bits could cut the size short.
    if (st.st_size <= 0 || fileSize > std::numeric_limits<std::size_t>::max())
        return Result::CannotMap;

    void* p
        = ::mmap(nullptr, static_cast<std::size_t>(fileSize), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    // The mapping keeps its own reference to the file.
    fd.close();
    if (p == MAP_FAILED)
        return Result::CannotMap;
    ::madvise(p, static_cast<std::size_t>(fileSize), MADV_SEQUENTIAL);

    m_data = p;
    m_size = fileSize;
    return Result::Ok;
}

} // namespace platform::files
