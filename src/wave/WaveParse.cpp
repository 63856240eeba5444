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
    WaveFormatRecord readFormat(std::span<const uint8_t> file, uint64_t payload)
    {
        uint8_t raw[20] = {};
        if (payload < file.size())
            std::memcpy(raw, file.data() + payload, std::min<uint64_t>(20, file.size() - payload));
        WaveFormatRecord f;
        f.wFormatTag = le16(raw);
        f.nChannels = le16(raw + 2);
        f.nSamplesPerSec = le32(raw + 4);
        f.nAvgBytesPerSec = le32(raw + 8);
        f.nBlockAlign = le16(raw + 12);
        f.wBitsPerSample = le16(raw + 14);
        f.cbSize = le16(raw + 16);
        f.trailing[0] = raw[18];
        f.trailing[1] = raw[19];
        return f;
    }

} // namespace

bool isPlayableFormat(const WaveFormatRecord& format)
{
    return WaveFormatTag(format.wFormatTag) == WaveFormatTag::Pcm
        && (format.wBitsPerSample == 8 || format.wBitsPerSample == 16);
}

WalkResult walkWaveFile(std::span<const uint8_t> file)
{
    WalkResult out;
    if (file.size() < 12 || file.size() > kMaxFileSize || !tagIs(file.data(), "RIFF")
        || !tagIs(file.data() + 8, "WAVE"))
        return out;

    // A RIFF size of 0 or 0xFFFFFFFF is the placeholder of a recorder that never came back to
    // fill it in; such a file is walked to its end rather than refused.
    const uint32_t riffSize = le32(file.data() + 4);
    const uint64_t end
        = (riffSize == 0 || riffSize == 0xFFFFFFFF) ? file.size() : uint64_t(riffSize) + 4;

    uint64_t offset = 12;
    while (offset < end && offset + 8 <= file.size()) {
        const uint8_t* chunk = file.data() + offset;
        const uint32_t size = le32(chunk + 4);
        const uint64_t payload = offset + 8;
        if (tagIs(chunk, "fmt ") && !out.formatSeen) {
            out.formatSeen = true;
            out.format = readFormat(file, payload);
        } else if (tagIs(chunk, "data") && out.formatSeen) {
            out.dataSeen = true;
            out.dataOffset = uint32_t(payload);
            // An interrupted or streamed recording states more than it holds: use what is there.
            out.dataSize = uint32_t(std::min<uint64_t>(size, file.size() - payload));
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
        offset = (payload + size + 1) & ~uint64_t(1);
    }
    return out;
}

} // namespace wave
