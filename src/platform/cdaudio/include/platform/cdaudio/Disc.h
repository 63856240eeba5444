#pragma once
// What the CD player reads: a real drive or a disc image. Every call but the factory runs on
// the player's reader thread (and once, at open, on the opening thread), so a drive that takes
// seconds to answer never holds up the window.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cdaudio {

constexpr int kFramesPerSector = 588; // stereo sample frames in one 2352-byte CD-DA sector
constexpr int kSectorsPerSecond = 75;
constexpr int kSampleRate = 44100;

struct TrackInfo {
    int32_t startLba = 0; // first sector
    int32_t sectors = 0; // up to the next track's start or the lead-out
    bool audio = true; // false: a data track, never played
};

struct Toc {
    std::vector<TrackInfo> tracks; // tracks[0] is track 1
    int32_t leadoutLba = 0;
};

enum class DiscState {
    Ready, // a disc is in and its table of contents can be read
    NoDisc, // tray closed, nothing in it (or the drive is not ready yet)
    DoorOpen,
    NotResponding,
};

class Disc {
public:
    virtual ~Disc() = default;

    // Images have no tray: they are always ready and eject never reaches them.
    virtual bool isImage() const = 0;
    virtual DiscState state() = 0;
    // The disc's table of contents; nullopt when it cannot be read. A drive re-reads it after
    // a disc change.
    virtual std::optional<Toc> readToc() = 0;
    // One sector at `lba` as 588 interleaved stereo frames in host order. False when the
    // sector cannot be read.
    virtual bool readSector(int32_t lba, int16_t* frames) = 0;
    // Drives only: opens or closes the tray. False when the drive refuses.
    virtual bool eject() { return false; }
    virtual bool closeTray() { return false; }
};

// The system's default drive for an empty `device`; else a disc image (.cue, .toc or .nrg, in
// any letter case, with the regular files it names) or a drive's device node. Null with
// `error` set on failure; an image is read by our own readers, never by libcdio.
std::unique_ptr<Disc> openDisc(const std::string& device, std::string& error);

} // namespace cdaudio
