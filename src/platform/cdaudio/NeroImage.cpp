// Nero images: the sound first, then a chain of chunks that a footer points at. Only the chunks
// that lay the disc out are read (disc-at-once DAOI/DAOX, else track-at-once ETNF/ETN2), each
// checked against the file before any of it is trusted.

#include "ImageBuilder.h"

#include <cstring>

namespace cdaudio {

namespace {

    using platform::files::FileReader;

    constexpr int kMaxChunks = 256;
    constexpr uint32_t kMaxChunkBytes = 64 * 1024; // the layout chunks of 99 tracks fit in 5 KB

    uint64_t be(const uint8_t* p, int bytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | p[i];
        return v;
    }

    struct NeroTrack {
        uint64_t index0 = 0; // bytes into the image
        uint64_t index1 = 0;
        uint64_t end = 0;
        int sectorBytes = 0;
        bool audio = false;
    };

    // Bytes per sector of a Nero mode, with whether it is sound; 0 when unknown.
    int sectorBytesOf(uint32_t mode, bool& audio)
    {
        audio = mode == 0x07 || mode == 0x10;
        switch (mode) {
        case 0x00:
        case 0x02:
            return 2048;
        case 0x03:
            return 2336;
        case 0x05:
        case 0x06:
        case 0x07:
            return 2352;
        case 0x0F:
        case 0x10:
        case 0x11:
            return 2448;
        default:
            return 0;
        }
    }

    // Disc-at-once: a 22-byte head, then per track ISRC, sector size, mode, and three offsets
    // of 4 (DAOI) or 8 (DAOX) bytes.
    bool readDao(const std::vector<uint8_t>& c, int width, std::vector<NeroTrack>& out)
    {
        const std::size_t entry = 18 + 3 * std::size_t(width);
        if (c.size() < 22 || (c.size() - 22) % entry != 0)
            return false;
        const std::size_t count = (c.size() - 22) / entry;
        const int firstTrack = c[20], lastTrack = c[21];
        if (count == 0 || count > std::size_t(kMaxTracks)
            || lastTrack - firstTrack + 1 != int(count))
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            const uint8_t* e = c.data() + 22 + i * entry;
            NeroTrack t;
            t.sectorBytes = sectorBytesOf(uint32_t(be(e + 14, 2)), t.audio);
            if (t.sectorBytes == 0 || int(be(e + 12, 2)) != t.sectorBytes)
                return false;
            t.index0 = be(e + 18, width);
            t.index1 = be(e + 18 + width, width);
            t.end = be(e + 18 + 2 * width, width);
            out.push_back(t);
        }
        return true;
    }

    // Track-at-once: per track an offset and a length in bytes, then its mode.
    bool readTao(const std::vector<uint8_t>& c, bool v2, std::vector<NeroTrack>& out)
    {
        const std::size_t entry = v2 ? 32 : 20;
        const int width = v2 ? 8 : 4;
        if (c.empty() || c.size() % entry != 0 || c.size() / entry > std::size_t(kMaxTracks))
            return false;
        for (std::size_t i = 0; i < c.size() / entry; ++i) {
            const uint8_t* e = c.data() + i * entry;
            NeroTrack t;
            t.index0 = t.index1 = be(e, width);
            const uint64_t length = be(e + width, width);
            t.sectorBytes = sectorBytesOf(uint32_t(be(e + 2 * width, 4)), t.audio);
            if (t.sectorBytes == 0 || length > UINT64_MAX - t.index1)
                return false;
            t.end = t.index1 + length;
            out.push_back(t);
        }
        return true;
    }

    // Where the chunk chain starts, and where the sound must end: the footer.
    bool footer(const FileReader& image, uint64_t& chain, uint64_t& soundEnd)
    {
        uint8_t tail[12];
        if (image.size() < 12 || !image.readAt(image.size() - 12, tail, 12))
            return false;
        if (std::memcmp(tail, "NER5", 4) == 0) {
            chain = be(tail + 4, 8);
            soundEnd = image.size() - 12;
        } else if (std::memcmp(tail + 4, "NERO", 4) == 0) {
            chain = be(tail + 8, 4);
            soundEnd = image.size() - 8;
        } else {
            return false;
        }
        return chain < soundEnd;
    }

} // namespace

bool readNeroImage(FileReader image, ImageBuilder& builder)
{
    uint64_t at = 0, end = 0;
    if (!footer(image, at, end))
        return false;
    const uint64_t chain = at;
    std::vector<NeroTrack> tracks;
    for (int n = 0; n < kMaxChunks && tracks.empty(); ++n) {
        uint8_t head[8];
        if (at > end || end - at < 8 || !image.readAt(at, head, 8))
            return false;
        const uint64_t size = be(head + 4, 4);
        at += 8;
        if (std::memcmp(head, "END!", 4) == 0)
            break;
        if (size > end - at)
            return false;
        const bool dao = std::memcmp(head, "DAOI", 4) == 0 || std::memcmp(head, "DAOX", 4) == 0;
        const bool tao = std::memcmp(head, "ETNF", 4) == 0 || std::memcmp(head, "ETN2", 4) == 0;
        if (dao || tao) {
            if (size > kMaxChunkBytes)
                return false;
            std::vector<uint8_t> c(size);
            if (!image.readAt(at, c.data(), c.size()))
                return false;
            const bool v2 = head[3] == 'X' || head[3] == '2';
            if (!(dao ? readDao(c, v2 ? 8 : 4, tracks) : readTao(c, v2, tracks)))
                return false;
        }
        at += size;
    }
    if (tracks.empty())
        return false;

    const int file = builder.addFile(std::move(image));
    uint64_t previousEnd = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        NeroTrack t = tracks[i];
        if (i == 0)
            t.index0 = t.index1; // track 1's pregap lies before the disc's first sector
        const auto bytes = uint64_t(t.sectorBytes);
        if (t.index0 < previousEnd || t.index0 > t.index1 || t.index1 >= t.end || t.end > chain
            || (t.index1 - t.index0) % bytes != 0 || (t.end - t.index1) % bytes != 0)
            return false;
        previousEnd = t.end;
        const auto pregap = int64_t((t.index1 - t.index0) / bytes) * kFramesPerSector;
        const auto frames = int64_t((t.end - t.index1) / bytes) * kFramesPerSector;
        if (frames > kMaxDiscSectors * kFramesPerSector)
            return false;
        const bool laid = t.audio
            ? builder.addAudio(file, t.index0, pregap + frames, t.sectorBytes, false)
            : builder.addSilence(pregap + frames);
        if (!laid || !builder.addTrack(builder.cursor() - frames, t.audio))
            return false;
    }
    return true;
}

} // namespace cdaudio
