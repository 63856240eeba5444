/*
 * Turns what the format readers find into a checked disc layout. A reader opens its files first,
 * then lays the disc out from front to back with silence and sound, each step moving one shared
 * cursor that counts frames, and marks where tracks start. Silence is only a cursor move, so the
 * gaps between the stored extents are what plays silent. finish() then pads the disc, works out
 * track lengths from the starts and hands the files and extents over, which leaves the builder
 * spent.
 */
#include "ImageBuilder.h"

#include "platform/files/DirListing.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace cdaudio {

namespace {

    using platform::files::FileReader;

    // 2,160,000 sectors of 588 frames are 1,270,080,000 frames, which fits a signed 32-bit number.
    constexpr int64_t kMaxDiscFrames = kMaxDiscSectors * kFramesPerSector;
    constexpr int kMaxWavChunks = 4096; // a walk over tiny chunks ends in time
    constexpr int kMaxSectorBytes = 4096;

    uint32_t le32(const uint8_t* p)
    {
        // The top byte is widened before its shift; as an int, a value of 128 or more would run
        // into the sign bit.
        return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
    }
    uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

    // Folds ASCII letters only; other bytes, such as those of accented letters in UTF-8, must
    // match exactly.
    bool sameIgnoringCase(const std::string& a, const std::string& b)
    {
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   const auto lower
                       = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                   return lower(x) == lower(y);
               });
    }

    // The regular file in `folder` whose name is `name` but for the case of its letters; the
    // first by byte order when several are.
    std::optional<std::string> findIgnoringCase(const std::string& folder, const std::string& name)
    {
        const platform::files::DirListing listing = platform::files::listDirectory(folder);
        std::optional<std::string> found;
        for (const platform::files::DirEntry& e : listing.entries) {
            if (!e.isDirectory && sameIgnoringCase(e.name, name) && (!found || e.name < *found))
                found = e.name;
        }
        if (!found)
            return std::nullopt;
        return folder + "/" + *found;
    }

    std::pair<std::string, std::string> splitPath(const std::string& path)
    {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos)
            return { ".", path };
        // A file in the root keeps "/" as its folder, where the plain cut would leave an empty
        // string.
        return { slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1) };
    }

} // namespace

WavData wavDataOf(const FileReader& file)
{
    WavData out;
    uint8_t head[12];
    if (file.size() < 12 || !file.readAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0
        || std::memcmp(head + 8, "WAVE", 4) != 0)
        return out;
    // From here on the file is a WAV, so every early return says Unusable until a fitting data
    // chunk is found.
    out.kind = WavData::Unusable;
    bool format = false;
    uint64_t at = 12;
    for (int chunk = 0; chunk < kMaxWavChunks && at + 8 <= file.size(); ++chunk) {
        uint8_t header[8];
        if (!file.readAt(at, header, 8))
            return out;
        const uint64_t size = le32(header + 4);
        const uint64_t body = at + 8;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            uint8_t f[40] = {};
            if (size < 16 || !file.readAt(body, f, std::size_t(std::min<uint64_t>(size, 40))))
                return out;
            uint16_t tag = le16(f);
            if (tag == 0xFFFE && size >= 40)
                tag = le16(f + 24); // the extensible form's sub-format
            // Wants PCM, two channels, the CD's rate, 4 bytes a frame and 16 bits a sample. The
            // format chunk has to come before the data chunk, which is refused otherwise.
            format = tag == 1 && le16(f + 2) == 2 && le32(f + 4) == uint32_t(kSampleRate)
                && le16(f + 12) == 4 && le16(f + 14) == 16;
            if (!format)
                return out;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!format)
                return out;
            // A data size past the end (a file cut short, or written as a stream) ends there.
            out.offset = body;
            // With the data at byte 44 of a 1,000,044-byte file, a stated size of 0xFFFFFFFF
            // becomes 1,000,000.
            out.bytes = std::min(size, file.size() - std::min(body, file.size()));
            out.kind = WavData::Ok;
            return out;
        }
        // Chunks start at even offsets: a 5-byte body is followed by one byte of padding. The
        // 64-bit sum cannot wrap with 32-bit sizes and a limited number of chunks.
        at = body + size + (size & 1);
    }
    return out;
}

ImageBuilder::ImageBuilder(std::string imagePath)
    : m_imagePath(std::move(imagePath))
    , m_folder(splitPath(m_imagePath).first)
{
}

int ImageBuilder::openNamed(const std::string& named)
{
    // A NUL would cut the path short in the C call below, so another file than the one named could
    // be tested.
    if (named.empty() || named.find('\0') != std::string::npos)
        return -1;
    std::string name = named;
    std::replace(name.begin(), name.end(), '\\', '/'); // as a sheet written elsewhere spells it
    const std::string path = name.front() == '/' ? name : m_folder + "/" + name;
    std::optional<std::string> found;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        found = path;
    } else {
        const auto [folder, leaf] = splitPath(path);
        found = findIgnoringCase(folder, leaf);
        // C:\Music\disc.bin is first sought under the image's folder as C:/Music/disc.bin, then as
        // plain disc.bin beside the image.
        if (!found && folder != m_folder)
            found = findIgnoringCase(m_folder, leaf); // a folder that is not there any more
    }
    if (!found) {
        if (m_missing.empty())
            m_missing = path;
        return -1;
    }
    // Positions in m_names and m_files match, so the place of the name is the file's index.
    const auto known = std::find(m_names.begin(), m_names.end(), *found);
    if (known != m_names.end())
        return int(known - m_names.begin());
    FileReader file;
    if (int(m_files.size()) >= kMaxImageFiles || file.open(*found) != FileReader::Result::Ok)
        return -1; // not a regular file, or empty: a bad image, not a missing file
    m_names.push_back(*found);
    return addFile(std::move(file));
}

int ImageBuilder::addFile(FileReader file)
{
    m_files.push_back(std::move(file));
    // Keeps the two lists equally long when a file comes in without a name. openNamed has already
    // added its own, and its paths are never empty, so the blank entry matches none.
    if (m_names.size() < m_files.size())
        m_names.emplace_back();
    return int(m_files.size()) - 1;
}

bool ImageBuilder::grow(int64_t frames)
{
    // Compared by subtraction, so a huge count cannot overflow; the cursor never passes the limit,
    // which keeps the difference from going negative.
    if (frames < 0 || frames > kMaxDiscFrames - m_cursor)
        return false;
    m_cursor += frames;
    return true;
}

bool ImageBuilder::addSilence(int64_t frames) { return grow(frames); }

bool ImageBuilder::addAudio(
    int file, uint64_t offset, int64_t frames, int sectorBytes, bool bigEndian)
{
    if (file < 0 || file >= int(m_files.size()) || sectorBytes < kAudioSectorBytes
        || sectorBytes > kMaxSectorBytes || frames < 0 || frames > kMaxDiscFrames
        || m_extents.size() >= kMaxExtents)
        return false;
    const uint64_t size = m_files[std::size_t(file)].size();
    // Whole sectors count in full, extra bytes included, and a partial last one by its sound
    // alone: 1250 frames at 2352 are 2 * 2352 + 74 * 4 = 5000 bytes. The limit on frames above
    // keeps the product small.
    const uint64_t bytes = uint64_t(frames / kFramesPerSector) * uint64_t(sectorBytes)
        + uint64_t(frames % kFramesPerSector) * 4;
    if (offset > size || bytes > size - offset)
        return false;
    const int64_t first = m_cursor;
    // The extent is stored only once the cursor has moved, so a refused call changes neither. Zero
    // frames succeed without an extent.
    if (!grow(frames))
        return false;
    if (frames > 0)
        m_extents.push_back({ first, frames, file, offset, sectorBytes, bigEndian });
    return true;
}

bool ImageBuilder::addTrack(int64_t frame, bool audio)
{
    if (int(m_tracks.size()) >= kMaxTracks || frame < 0 || frame > kMaxDiscFrames)
        return false;
    // The frame may lie ahead of the cursor, for a track whose lead-in is still to be added.
    // Rounded down to its sector; the length stays 0 until finish().
    m_tracks.push_back({ int32_t(frame / kFramesPerSector), 0, audio });
    return true;
}

bool ImageBuilder::padToSector()
{
    // A cursor at 1250 is 74 frames into a sector and gains 514; the outer remainder turns a full
    // 588 into 0 when it is already on a boundary.
    return grow((kFramesPerSector - m_cursor % kFramesPerSector) % kFramesPerSector);
}

std::optional<ImageLayout> ImageBuilder::finish()
{
    if (m_tracks.empty() || !padToSector())
        return std::nullopt;
    ImageLayout layout;
    layout.toc.leadoutLba = int32_t(m_cursor / kFramesPerSector);
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        TrackInfo t = m_tracks[i];
        const int32_t end
            = i + 1 < m_tracks.size() ? m_tracks[i + 1].startLba : layout.toc.leadoutLba;
        // Catches tracks out of order, two starting in the same sector, and a last one starting at
        // or past the end of the disc.
        if (end <= t.startLba)
            return std::nullopt;
        t.sectors = end - t.startLba;
        layout.toc.tracks.push_back(t);
    }
    layout.files = std::move(m_files);
    layout.extents = std::move(m_extents);
    return layout;
}

} // namespace cdaudio
