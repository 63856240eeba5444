#pragma once
// Writes small Standard MIDI Files for tests, benchmarks and the fuzz corpus.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixture {

class Track {
public:
    Track& delta(uint32_t ticks)
    {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = ticks & 0x7F;
        while (ticks >>= 7)
            buf[n++] = 0x80 | (ticks & 0x7F);
        while (n)
            bytes.push_back(buf[--n]);
        return *this;
    }
    Track& event(uint32_t ticks, std::initializer_list<uint8_t> data)
    {
        delta(ticks);
        bytes.insert(bytes.end(), data);
        return *this;
    }
    Track& tempo(uint32_t ticks, uint32_t usPerQuarter)
    {
        return event(ticks,
            { 0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8),
                uint8_t(usPerQuarter) });
    }
    Track& end(uint32_t ticks = 0) { return event(ticks, { 0xFF, 0x2F, 0x00 }); }

    std::vector<uint8_t> bytes;
};

inline void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

inline std::vector<uint8_t> smf(int format, uint16_t division, const std::vector<Track>& tracks)
{
    std::vector<uint8_t> v = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0,
        uint8_t(tracks.size()), uint8_t(division >> 8), uint8_t(division) };
    for (const Track& t : tracks) {
        v.insert(v.end(), { 'M', 'T', 'r', 'k' });
        put32(v, uint32_t(t.bytes.size()));
        v.insert(v.end(), t.bytes.begin(), t.bytes.end());
    }
    return v;
}

// One note on channel 0 (program `program`) from 0 to `ms`, at 480 ticks per quarter, 120 bpm
// (so 0.96 ticks per millisecond).
inline std::vector<uint8_t> oneNote(int ms, uint8_t key = 60, uint8_t program = 0)
{
    const uint32_t ticks = uint32_t(ms) * 480 / 500;
    Track t;
    t.event(0, { 0xC0, program }).event(0, { 0x90, key, 100 }).event(ticks, { 0x80, key, 0 }).end();
    return smf(0, 480, { t });
}

// A dense General MIDI texture: 16 channels of notes every `stepTicks`, for `bars` bars of 4/4.
inline std::vector<uint8_t> dense(int bars, uint32_t stepTicks = 60)
{
    std::vector<Track> tracks(1);
    tracks[0].tempo(0, 500000).end();
    for (int ch = 0; ch < 16; ++ch) {
        Track t;
        t.event(0, { uint8_t(0xC0 | ch), uint8_t(ch * 8) });
        t.event(0, { uint8_t(0xB0 | ch), 7, 90 });
        const uint32_t steps = uint32_t(bars) * 4 * 480 / stepTicks;
        for (uint32_t i = 0; i < steps; ++i) {
            const uint8_t key = uint8_t(36 + (i * 7 + uint32_t(ch) * 5) % 48);
            t.event(i == 0 ? 0 : 1, { uint8_t(0x90 | ch), key, 80 });
            t.event(stepTicks - 1, { uint8_t(0x80 | ch), key, 0 });
            if (i % 8 == 0)
                t.event(0, { uint8_t(0xE0 | ch), 0, uint8_t(64 + (i % 16)) });
        }
        t.end();
        tracks.push_back(t);
    }
    return smf(1, 480, tracks);
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace fixture
