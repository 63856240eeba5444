#pragma once
// Reads a whole regular file without ever blocking on a FIFO or a device node.

#include <cstddef>
#include <string>
#include <vector>

namespace platform::files {

enum class ReadWholeResult {
    Ok, // bytes holds the file (fewer bytes if a read failed part way)
    CannotOpen, // missing, unreadable, or not a regular file
    TooLarge, // larger than maxBytes; bytes untouched
};

ReadWholeResult readWholeFile(
    const std::string& path, std::vector<unsigned char>& bytes, std::size_t maxBytes);

} // namespace platform::files
