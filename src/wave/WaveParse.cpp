#include "wave/WaveParse.h"

#include <algorithm>
#include <cstring>

namespace wave {

namespace {

    uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

    uint32_t le32(const uint8_t* p)
    {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)
            | (uint32_t(p[3]) << 24);
    }

    bool tagIs(const uint8_t* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }

    // The first 20 bytes of a format payload; where the file ends first, the rest reads 0.
    bool readFormat(uint64_t size, const ReadAt& read, uint64_t payload, WaveFormatRecord& f)
    {
        uint8_t raw[20] = {};
        if (payload < size
            && !read(payload, raw, std::size_t(std::min<uint64_t>(20, size - payload))))
            return false;
        f.wFormatTag = le16(raw);
        f.nChannels = le16(raw + 2);
        f.nSamplesPerSec = le32(raw + 4);
        f.nAvgBytesPerSec = le32(raw + 8);
        f.nBlockAlign = le16(raw + 12);
        f.wBitsPerSample = le16(raw + 14);
        f.cbSize = le16(raw + 16);
        f.trailing[0] = raw[18];
        f.trailing[1] = raw[19];
        return true;
    }

} // namespace

bool isPlayableFormat(const WaveFormatRecord& format)
{
    return WaveFormatTag(format.wFormatTag) == WaveFormatTag::Pcm
        && (format.wBitsPerSample == 8 || format.wBitsPerSample == 16);
}

WalkResult walkWaveFile(uint64_t size, const ReadAt& read)
{
    WalkResult out;
    const auto failedRead = [] {
        WalkResult failed;
        failed.result = LoadResult::ReadFailed;
        return failed;
    };
    uint8_t head[12];
    if (size < 12 || size > kMaxFileSize)
        return out;
    if (!read(0, head, sizeof head))
        return failedRead();
    if (!tagIs(head, "RIFF") || !tagIs(head + 8, "WAVE"))
        return out;

    // A RIFF size of 0 or 0xFFFFFFFF is the placeholder of a recorder that never came back to
    // fill it in; such a file is walked to its end rather than refused.
    const uint32_t riffSize = le32(head + 4);
    const uint64_t end = (riffSize == 0 || riffSize == 0xFFFFFFFF) ? size : uint64_t(riffSize) + 4;

    uint64_t offset = 12;
    while (offset < end && offset + 8 <= size) {
        uint8_t chunk[8];
        if (!read(offset, chunk, sizeof chunk))
            return failedRead();
        const uint32_t chunkSize = le32(chunk + 4);
        const uint64_t payload = offset + 8;
        if (tagIs(chunk, "fmt ") && !out.formatSeen) {
            out.formatSeen = true;
            if (!readFormat(size, read, payload, out.format))
                return failedRead();
        } else if (tagIs(chunk, "data") && out.formatSeen) {
            out.dataSeen = true;
            out.dataOffset = uint32_t(payload);
            // An interrupted or streamed recording states more than it holds: use what is there.
            out.dataSize = uint32_t(std::min<uint64_t>(chunkSize, size - payload));
            if (!isPlayableFormat(out.format)) {
                out.result = LoadResult::Unsupported;
            } else {
                const uint32_t frame
                    = uint32_t(out.format.nChannels) * (out.format.wBitsPerSample / 8);
                if (frame > 0)
                    out.dataSize -= out.dataSize % frame;
                out.result = LoadResult::Ok;
            }
            // Later chunks would only be stepped over: nothing more can change.
            return out;
        }
        offset = (payload + chunkSize + 1) & ~uint64_t(1);
    }
    return out;
}

WalkResult walkWaveFile(std::span<const uint8_t> file)
{
    return walkWaveFile(file.size(), [file](uint64_t offset, uint8_t* into, std::size_t bytes) {
        std::memcpy(into, file.data() + offset, bytes);
        return true;
    });
}

} // namespace wave
