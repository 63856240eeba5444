#pragma once
// Disc images (.cue, .toc, .nrg, whatever the case of the extension) read by our own readers.

#include "platform/cdaudio/Disc.h"

#include <memory>
#include <string>

namespace cdaudio {

bool isImagePath(const std::string& path);
// Null with `error` set ("Cannot read the disc image ...") when the image or a file it names
// cannot be read, is not a regular file, or describes no playable disc.
std::unique_ptr<Disc> openImage(const std::string& path, std::string& error);

} // namespace cdaudio
