#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::files {

// One entry of a directory that the sound list may use.
struct DirEntry {
    std::string name; // bytes, as the file system has them
    bool isDirectory = false; // else a regular file (after following links)
    std::uint64_t inode = 0; // of the file itself (a link's target), on the listing's device
    bool isHidden() const { return !name.empty() && name.front() == '.'; }
};

// The identity of a directory, so a walk can tell when a link leads back to one it saw.
struct DirId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const DirId&, const DirId&) = default;
};

struct DirListing {
    bool ok = false; // false when the directory could not be opened or read
    DirId id;
    // In readdir order. "." and "..", dangling links, FIFOs, sockets and devices are left out.
    std::vector<DirEntry> entries;
};

// Lists path (bytes; a trailing "/" is allowed). Never blocks on special files: entries are
// classified with fstatat, which does not open them.
DirListing listDirectory(const std::string& path);

// The identity of the directory at path when it can be opened for reading, without listing
// it.
std::optional<DirId> directoryId(const std::string& path);

} // namespace platform::files
