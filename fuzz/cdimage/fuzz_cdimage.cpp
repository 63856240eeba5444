// Any bytes as a disc image and the files it names, through the player's own open path: the
// image is written into a fresh folder with its files (some of them FIFOs, folders or links to
// a device), opened as the window opens a disc, and its table of contents and sectors read as
// the reader thread reads them. An open must neither crash nor block, must leave no temporary
// file, and what it opens must describe a disc the player can walk.
#include "FuzzInput.h"
#include "platform/cdaudio/Disc.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path g_root;

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

void walk(cdaudio::Disc& disc)
{
    const std::optional<cdaudio::Toc> toc = disc.readToc();
    check(toc && !toc->tracks.empty() && toc->tracks.size() <= 99);
    int32_t next = toc->tracks.front().startLba;
    for (const cdaudio::TrackInfo& t : toc->tracks) {
        check(t.startLba == next && t.sectors > 0);
        next = t.startLba + t.sectors;
    }
    check(next == toc->leadoutLba);
    int16_t frames[2 * cdaudio::kFramesPerSector];
    int reads = 0;
    for (const cdaudio::TrackInfo& t : toc->tracks) {
        if (!t.audio || reads > 64)
            continue;
        for (int32_t lba : { t.startLba, t.startLba + t.sectors / 2, t.startLba + t.sectors - 1 }) {
            disc.readSector(lba, frames);
            ++reads;
        }
    }
    disc.readSector(toc->leadoutLba, frames); // past the end: silence, never a fault
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sonavo-fuzz-cd-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_root = pattern;
    // Whatever the open path makes for itself goes here, where the target sees it.
    std::filesystem::create_directory(g_root / "tmp");
    ::setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_root, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzzcd::Input in = fuzzcd::decode(data, size);
    const std::filesystem::path folder = g_root / "disc";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    for (const fuzzcd::Named& f : in.files) {
        const std::string path = (folder / f.name).string();
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored); // a later file of the same name replaces it
        switch (f.kind) {
        case fuzzcd::Kind::Regular:
            std::ofstream(path, std::ios::binary) << f.bytes;
            break;
        case fuzzcd::Kind::Fifo:
            ::mkfifo(path.c_str(), 0600);
            break;
        case fuzzcd::Kind::Folder:
            std::filesystem::create_directory(path, ignored);
            break;
        case fuzzcd::Kind::DeviceLink:
            std::filesystem::create_symlink("/dev/zero", path, ignored);
            break;
        }
    }
    const std::string image = (folder / fuzzcd::imageName(in)).string();
    std::filesystem::remove_all(image); // the image wins over a file of the same name
    std::ofstream(image, std::ios::binary) << in.image;

    std::string error;
    std::unique_ptr<cdaudio::Disc> disc = cdaudio::openDisc(image, error);
    if (disc)
        walk(*disc);
    else
        check(error.rfind("Cannot read the disc image " + image, 0) == 0);
    disc.reset();
    check(std::filesystem::is_empty(g_root / "tmp"));
    return 0;
}
