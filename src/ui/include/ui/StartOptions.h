#pragma once
// What the command line asks of the window, parsed before the window exists.

#include <string>

struct StartOptions {
    bool scanSubdirs = false; // "/SUBDIR"
    bool sort = false; // "/SORT": the list is filled in alphabetical order
    bool useWallpaper = false; // "/W"
    bool stayOnTop = false; // "/T": the window stays above other windows
    bool mediaLayerOnly = false; // "/M" and "/CD": every file through the media layer
    bool cdMode = false; // "/CD"
    bool allFormats = false; // "/ALL": every format the sound library decodes is listed too
    std::string baseDir; // folder to list, bytes as given, ends with "/" (unless cdMode)
    std::string cdDevice; // CD mode: a device node or disc image named on the command line
};
