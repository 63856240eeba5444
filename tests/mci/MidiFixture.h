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
        delta(ticks + pending);
        pending = 0;
        bytes.insert(bytes.end(), data);
        return *this;
    }
    // Silence before the next event.
    Track& rest(uint32_t ticks)
    {
        pending += ticks;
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
    uint32_t pending = 0;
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

// Songs as General MIDI files are written, at 480 ticks per quarter and 120 bpm, from a full
// arrangement down to one soft instrument: the range a player's loudness must cover.

// Drums, bass, piano chords, a string pad and a flute melody, `bars` bars of 4/4.
inline std::vector<uint8_t> band(int bars)
{
    std::vector<Track> t(6);
    t[0].tempo(0, 500000).end();
    for (int b = 0; b < bars * 4; ++b) {
        const uint8_t kick = uint8_t(36 + (b % 2) * 2); // kick and snare on alternate beats
        t[1].event(0, { 0x99, kick, uint8_t(b % 2 ? 100 : 110) }).event(0, { 0x99, 42, 80 });
        t[1].event(240, { 0x89, 42, 0 }).event(0, { 0x99, 42, 70 });
        t[1].event(240, { 0x89, 42, 0 }).event(0, { 0x89, kick, 0 });
    }
    const uint8_t roots[] = { 40, 45, 43, 38 };
    t[2].event(0, { 0xC1, 33 }).event(0, { 0xB1, 7, 100 });
    for (int b = 0; b < bars * 4; ++b) {
        const uint8_t k = roots[(b / 4) % 4];
        t[2].event(0, { 0x91, k, 100 }).event(440, { 0x81, k, 0 }).rest(40);
    }
    t[3].event(0, { 0xC0, 0 }).event(0, { 0xB0, 7, 100 });
    for (int b = 0; b < bars * 2; ++b) {
        const uint8_t k = uint8_t(roots[(b / 2) % 4] + 12);
        t[3].event(0, { 0x90, k, 90 }).event(0, { 0x90, uint8_t(k + 4), 90 });
        t[3].event(0, { 0x90, uint8_t(k + 7), 90 }).event(900, { 0x80, k, 0 });
        t[3].event(0, { 0x80, uint8_t(k + 4), 0 }).event(0, { 0x80, uint8_t(k + 7), 0 }).rest(60);
    }
    t[4].event(0, { 0xC2, 48 }).event(0, { 0xB2, 7, 80 });
    for (int b = 0; b < bars; ++b) {
        const uint8_t k = uint8_t(roots[b % 4] + 12);
        for (const int n : { 0, 7, 12, 16 })
            t[4].event(0, { 0x92, uint8_t(k + n), 70 });
        t[4].rest(1900);
        for (const int n : { 0, 7, 12, 16 })
            t[4].event(0, { 0x82, uint8_t(k + n), 0 });
        t[4].rest(20);
    }
    const uint8_t melody[] = { 76, 74, 72, 74, 76, 76, 76, 0, 74, 74, 74, 0, 76, 79, 79, 0 };
    t[5].event(0, { 0xC3, 73 }).event(0, { 0xB3, 7, 100 });
    for (int b = 0; b < bars * 4; ++b) {
        if (const uint8_t k = melody[b % 16])
            t[5].event(0, { 0x93, k, 95 }).event(450, { 0x83, k, 0 }).rest(30);
        else
            t[5].rest(480);
    }
    for (std::size_t i = 1; i < t.size(); ++i)
        t[i].end();
    return smf(1, 480, t);
}

// A melody of quarter notes on one instrument, at one velocity.
inline std::vector<uint8_t> solo(int bars, uint8_t program, uint8_t velocity)
{
    const uint8_t melody[] = { 60, 62, 64, 65, 67, 65, 64, 62 };
    Track t;
    t.tempo(0, 500000).event(0, { 0xC0, program });
    for (int b = 0; b < bars * 4; ++b) {
        const uint8_t k = melody[b % 8];
        t.event(0, { 0x90, k, velocity }).event(440, { 0x80, k, 0 }).rest(40);
    }
    return smf(0, 480, { t.end() });
}

// Piano, a melody over one held bass note per bar.
inline std::vector<uint8_t> pianoHands(int bars)
{
    const uint8_t melody[] = { 72, 74, 76, 77, 79, 77, 76, 74 }, bass[] = { 48, 53, 55, 48 };
    Track t;
    t.tempo(0, 500000).event(0, { 0xC0, 0 });
    for (int b = 0; b < bars * 4; ++b) {
        const uint8_t k = melody[b % 8], low = bass[(b / 4) % 4];
        if (b % 4 == 0)
            t.event(0, { 0x90, low, 70 });
        t.event(0, { 0x90, k, 80 }).event(440, { 0x80, k, 0 });
        if (b % 4 == 3)
            t.event(0, { 0x80, low, 0 });
        t.rest(40);
    }
    return smf(0, 480, { t.end() });
}

// A wall of sound: every channel at full volume and velocity, a new note every eighth.
inline std::vector<uint8_t> wall(int bars)
{
    std::vector<Track> tracks(1);
    tracks[0].tempo(0, 500000).end();
    for (int ch = 0; ch < 16; ++ch) {
        Track t;
        t.event(0, { uint8_t(0xC0 | ch), uint8_t(ch * 8 + 1) });
        t.event(0, { uint8_t(0xB0 | ch), 7, 127 });
        for (int i = 0; i < bars * 8; ++i) {
            const uint8_t key = uint8_t(40 + (i * 5 + ch * 3) % 36);
            t.event(0, { uint8_t(0x90 | ch), key, 127 });
            t.event(239, { uint8_t(0x80 | ch), key, 0 }).rest(1);
        }
        tracks.push_back(t.end());
    }
    return smf(1, 480, tracks);
}

// Drums alone: kick, snare and eighth hi-hats, with a crash every other bar.
inline std::vector<uint8_t> drums(int bars)
{
    Track t;
    t.tempo(0, 500000);
    for (int e = 0; e < bars * 8; ++e) {
        t.event(0, { 0x99, 42, uint8_t(e % 2 ? 70 : 95) });
        if (e % 4 == 0)
            t.event(0, { 0x99, 36, 115 });
        if (e % 4 == 2)
            t.event(0, { 0x99, 38, 110 });
        if (e % 16 == 0)
            t.event(0, { 0x99, 49, 100 });
        t.event(120, { 0x89, 42, 0 }).event(0, { 0x89, 36, 0 });
        t.event(0, { 0x89, 38, 0 }).event(0, { 0x89, 49, 0 }).rest(120);
    }
    return smf(0, 480, { t.end() });
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Two files the media layer refuses at open, beside each other in `folder`: "corrupt.mid" (a
// header chunk cut short) and "broken.wav" (a RIFF header with nothing after it).
inline void writeRefusedFiles(const std::string& folder)
{
    writeFile(folder + "/corrupt.mid", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 });
    writeFile(folder + "/broken.wav", { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E' });
}

} // namespace fixture
