#pragma once
// Reads a whole regular file without ever blocking on a FIFO or a device node.

#include "platform/mci/Errors.h"

#include <cstddef>
#include <string>
#include <vector>

namespace mci {

// Error::Ok, Error::CannotOpenFile (missing, unreadable, not a regular file) or
// Error::InvalidFile (too large).
Error readWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::size_t maxBytes);

} // namespace mci
