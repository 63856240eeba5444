#pragma once
// The open that every load of a sound file starts with.

#include "platform/files/FileReader.h"
#include "wave/WaveReader.h"

#include <string>

// Opens `path` for reading: CannotOpen for what is missing, unreadable or not a regular file,
// ReadFailed for an empty file (found.fileSize 0 then), Ok with the file open.
LoadResult openForLoad(const std::string& path, platform::files::FileReader& file, WaveLoad& found);
