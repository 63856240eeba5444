#pragma once
// What every seed writer starts with: the corpus folder named on its command line.

#include <cstdio>
#include <filesystem>
#include <optional>

namespace fuzzseeds {

// The folder named as the one argument, made if it is not there; nothing, after a usage line,
// when the command line is not just that.
inline std::optional<std::filesystem::path> corpusFolder(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return std::nullopt;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace fuzzseeds
