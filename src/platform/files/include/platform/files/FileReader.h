#pragma once

#include "platform/files/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::files {

// A regular file read with pread. Opening never blocks: a FIFO or any other non-regular file
// is refused rather than waited on. A file that ends sooner than its size at opening said
// (another program cut it) is a failed read, never a fault.
class FileReader {
public:
    enum class Result {
        Ok,
        CannotOpen, // missing, unreadable, or not a regular file
        Empty,
    };

    // Opens path (bytes, as the file system has it) for sequential reading. On failure the
    // reader stays closed and any file it held before is closed.
    Result open(const std::string& path);
    void close();

    // The file's size in bytes when it was opened; 0 when closed.
    std::uint64_t size() const { return m_size; }
    // The open descriptor (-1 when closed), for a library that reads the file itself.
    int descriptor() const { return m_fd.get(); }
    // Reads exactly `bytes` bytes at `offset` into `into`; false when the file gives fewer
    // or the read fails.
    bool readAt(std::uint64_t offset, void* into, std::size_t bytes) const;

private:
    UniqueFd m_fd;
    std::uint64_t m_size = 0;
};

} // namespace platform::files
