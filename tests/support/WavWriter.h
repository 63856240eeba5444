#pragma once
// Small WAV files built byte by byte in memory, and written out, for tests and benchmarks.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

inline void tag(Bytes& b, const char* t)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(t[i]));
}

inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A chunk: tag, stated size, payload, and the pad byte after an odd payload.
inline Bytes chunk(const char* t, const Bytes& payload, int64_t statedSize = -1)
{
    Bytes b;
    tag(b, t);
    put32(b, statedSize >= 0 ? uint32_t(statedSize) : uint32_t(payload.size()));
    append(b, payload);
    if (payload.size() % 2)
        b.push_back(0);
    return b;
}

// A 16-byte format payload; avgBytes and blockAlign follow from the rest unless given.
inline Bytes fmtPayload(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits,
    int64_t avgBytes = -1, int64_t blockAlign = -1)
{
    Bytes b;
    const uint32_t block = channels * bits / 8;
    put16(b, formatTag);
    put16(b, channels);
    put32(b, rate);
    put32(b, avgBytes >= 0 ? uint32_t(avgBytes) : rate * block);
    put16(b, blockAlign >= 0 ? uint32_t(blockAlign) : block);
    put16(b, bits);
    return b;
}

inline Bytes fmtChunk(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    return chunk("fmt ", fmtPayload(formatTag, channels, rate, bits));
}

// "RIFF" size "WAVE" and the chunks; the size is the true one unless given.
inline Bytes riff(
    const std::vector<Bytes>& chunks, int64_t riffSize = -1, const char* form = "WAVE")
{
    Bytes body;
    for (const Bytes& c : chunks)
        append(body, c);
    Bytes b;
    tag(b, "RIFF");
    put32(b, riffSize >= 0 ? uint32_t(riffSize) : uint32_t(body.size() + 4));
    tag(b, form);
    append(b, body);
    return b;
}

// Interleaved 16-bit samples of a sine per channel (amplitude in full-scale units), with no
// sample exactly 0 so the sound can be found in a capture that starts with silence.
inline Bytes sine16(int frames, int channels, double rate, double hz, double amplitude = 20000)
{
    Bytes b;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            int v = int(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate + c)));
            if (v == 0)
                v = 1;
            put16(b, uint16_t(int16_t(v)));
        }
    return b;
}

inline Bytes sine8(int frames, double rate, double hz, double amplitude = 100)
{
    Bytes b;
    for (int i = 0; i < frames; ++i) {
        int v = 128 + int(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
        if (v == 128)
            v = 129;
        b.push_back(uint8_t(v));
    }
    return b;
}

// Interleaved 16-bit stereo samples of a quiet square wave, for a sound that must last but
// is not listened to.
inline Bytes quietSquare16(int frames)
{
    Bytes b;
    for (int i = 0; i < frames; ++i) {
        const int16_t s = (i / 50) % 2 ? 1000 : -1000;
        put16(b, uint16_t(s));
        put16(b, uint16_t(s));
    }
    return b;
}

inline Bytes pcmFile(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples)
{
    return riff({ fmtChunk(1, channels, rate, bits), chunk("data", samples) });
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace testsupport
