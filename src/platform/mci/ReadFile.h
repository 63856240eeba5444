#pragma once
// Reads a whole regular file without ever blocking on a FIFO or a device node.

#include <cstddef>
#include <string>
#include <vector>

namespace mci {

// kOk, kCannotOpenFile (missing, unreadable, not a regular file) or kInvalidFile (too large).
int readWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::size_t maxBytes);

} // namespace mci
