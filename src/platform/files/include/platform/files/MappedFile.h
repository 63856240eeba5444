#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::files {

// A whole regular file mapped read-only into memory. Opening never blocks: a FIFO or any
// other non-regular file is refused rather than waited on.
class MappedFile {
public:
    enum class Result {
        Ok,
        CannotOpen, // missing, unreadable, or not a regular file
        CannotMap, // empty, or the mapping failed
    };

    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps path (bytes, as the file system has it). On failure the object stays empty and
    // any earlier mapping it held is released.
    Result open(const std::string& path);
    void close();

    bool isOpen() const { return m_data != nullptr; }
    // The file's bytes; nullptr when nothing is mapped.
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(m_data); }
    // Size in bytes of the mapping, which is the whole file; 0 when nothing is mapped.
    std::uint64_t size() const { return m_size; }

private:
    void* m_data = nullptr;
    std::uint64_t m_size = 0;
};

} // namespace platform::files
