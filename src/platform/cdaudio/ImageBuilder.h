#pragma once
// A disc image as our own readers lay it out: the table of contents, and for every stretch of
// the disc the file bytes it plays (or silence). The readers parse untrusted bytes, so every
// count and offset they hand over is checked here against the limits below and the files' real
// sizes before anything is read.

#include "platform/cdaudio/Disc.h"
#include "platform/files/FileReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cdaudio {

constexpr int kMaxTracks = 99; // a CD's own limit
// Well past any disc, and a frame stays within the 32 bits a position travels in.
constexpr int64_t kMaxDiscSectors = int64_t(8) * 3600 * kSectorsPerSecond;
constexpr int kMaxImageFiles = 2 * kMaxTracks;
constexpr std::size_t kMaxExtents = 64 * 1024;
constexpr int kAudioSectorBytes = 2352;

// A stretch of the disc. Frames are 4 bytes in the file (16-bit stereo); a file sector may hold
// more than its 2352 bytes of sound (sub-channel data after them), which are skipped.
struct ImageExtent {
    int64_t firstFrame = 0; // on the disc
    int64_t frames = 0;
    int file = -1; // index into ImageLayout::files; -1 is silence
    uint64_t offset = 0; // of firstFrame in the file
    int sectorBytes = kAudioSectorBytes; // file bytes per 588 frames
    bool bigEndian = false;
};

struct ImageLayout {
    Toc toc;
    std::vector<platform::files::FileReader> files;
    std::vector<ImageExtent> extents; // in disc order, none overlapping
};

// Where a WAV file keeps its samples, for a sheet that names one.
struct WavData {
    enum Kind { NotWav, Unusable, Ok } kind = NotWav; // Unusable: not CD audio, or malformed
    uint64_t offset = 0;
    uint64_t bytes = 0;
};
// A RIFF WAVE file holding 44100 Hz 16-bit stereo PCM: its data chunk.
WavData wavDataOf(const platform::files::FileReader& file);

class ImageBuilder {
public:
    explicit ImageBuilder(std::string imagePath);

    const std::string& imagePath() const { return m_imagePath; }
    // The file a sheet names, relative to the image's folder (either slash), found whatever
    // the case of its letters. -1 when there is none (missing() names it) or it is not a
    // regular, non-empty file; a name opened before gives the same index.
    int openNamed(const std::string& name);
    // The image file itself, for formats that keep their sound inside it.
    int addFile(platform::files::FileReader file);
    const platform::files::FileReader& file(int index) const { return m_files[std::size_t(index)]; }
    const std::string& missing() const { return m_missing; }
    void forgetMissing() { m_missing.clear(); } // another name was found in its place

    int64_t cursor() const { return m_cursor; } // frames laid out so far
    // Each false when the disc would pass the limits above (the image is then refused).
    bool addSilence(int64_t frames);
    // `frames` of `file` from byte `offset`; they must lie inside the file.
    bool addAudio(int file, uint64_t offset, int64_t frames, int sectorBytes, bool bigEndian);
    // A track whose first sector (its index 1) is the one holding `frame`.
    bool addTrack(int64_t frame, bool audio);
    // Pads the disc to a whole sector.
    bool padToSector();

    // The finished layout: every track at least one sector long, in order, ending at the
    // cursor. nullopt when that does not hold.
    std::optional<ImageLayout> finish();

private:
    bool grow(int64_t frames);

    std::string m_imagePath;
    std::string m_folder;
    std::vector<platform::files::FileReader> m_files;
    std::vector<std::string> m_names; // what each file was opened as
    std::vector<ImageExtent> m_extents;
    std::vector<TrackInfo> m_tracks;
    std::string m_missing;
    int64_t m_cursor = 0;
};

// The readers, each over an image already checked to be a regular file. False when the image
// cannot be played; `builder.missing()` then says whether a named file was missing.
bool readCueSheet(const std::string& text, ImageBuilder& builder);
bool readTocFile(const std::string& text, ImageBuilder& builder);
bool readNeroImage(platform::files::FileReader image, ImageBuilder& builder);

} // namespace cdaudio
