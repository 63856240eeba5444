#pragma once
// Disc images made by the tests: each audio track a tone of its own, known sample by sample,
// written as BIN/CUE (little-endian samples), as a cdrdao .toc over a big-endian raw file or over
// a WAV file, or as a Nero image (disc-at-once, little-endian samples inside it).

#include "platform/audio/Engine.h"
#include "platform/cdaudio/CdPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace discimage {

constexpr int kFrames = cdaudio::kFramesPerSector;

struct Track {
    int sectors = 30; // 0.4 s
    bool audio = true;
    bool silent = false; // all zeros, written as a hole, for very long tracks
};

enum class Form { Cue, Toc, TocWav, Nero };

inline const char* nameOf(Form form)
{
    switch (form) {
    case Form::Cue:
        return "cue";
    case Form::Toc:
        return "toc";
    case Form::TocWav:
        return "toc_wav";
    case Form::Nero:
        return "nero";
    }
    return "";
}

// The left sample of frame `i` of track `k` (1-based); the right one is its negative, so a
// swapped channel or byte order shows. Every track has its own frequency, none a whole number
// of cycles per second, so no second of a track repeats another.
inline double toneHz(int k) { return 110.0 * k + 17.3; }
inline int16_t sampleOf(int k, int64_t i)
{
    const double hz = toneHz(k);
    return int16_t(
        std::lround(12000.0 * std::sin(2 * std::numbers::pi * hz * double(i) / 44100.0)));
}

// Where each track starts, in sectors, and the path to open.
struct Image {
    std::string path;
    std::vector<int32_t> starts;
    std::vector<Track> tracks;

    // Frames (interleaved stereo floats, as the engine mixes) of track k from frame `from`.
    std::vector<float> expected(int k, int64_t from, std::size_t frames) const
    {
        std::vector<float> out;
        for (std::size_t i = 0; i < frames; ++i) {
            const int16_t v = sampleOf(k, from + int64_t(i));
            out.push_back(float(v) / 32768.0f);
            out.push_back(float(int16_t(-v)) / 32768.0f);
        }
        return out;
    }
};

inline void putSample(std::string& out, int16_t v, bool bigEndian)
{
    const auto u = uint16_t(v);
    const char lo = char(u & 0xFF), hi = char(u >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
}

inline void putBigEndian(std::string& out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += char(v >> (8 * i) & 0xFF);
}

inline void putLittleEndian(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i) & 0xFF);
}

// The head of a WAV file of CD audio whose data chunk holds `bytes`.
inline std::string wavHeader(uint32_t bytes)
{
    std::string h = "RIFF";
    putLittleEndian(h, 36 + bytes, 4);
    h += "WAVEfmt ";
    putLittleEndian(h, 16, 4);
    putLittleEndian(h, 1, 2); // PCM
    putLittleEndian(h, 2, 2);
    putLittleEndian(h, 44100, 4);
    putLittleEndian(h, 44100 * 4, 4);
    putLittleEndian(h, 4, 2);
    putLittleEndian(h, 16, 2);
    h += "data";
    putLittleEndian(h, bytes, 4);
    return h;
}

// A Nero image's chunk chain, starting at byte `chain`, and its footer, for tracks laid end to
// end from byte 0 (disc-at-once, version 2).
inline std::string neroChunks(const std::vector<Track>& tracks, uint64_t chain)
{
    std::string image;
    // The cue chunk, which Nero always writes and our reader has no use for: the lead-in, then
    // each track's index 0 and 1, then the lead-out, each as mode, BCD track, BCD index, a
    // zero byte and a start sector.
    std::string cues;
    const auto cue = [&cues](int mode, int track, int index, int32_t lba) {
        cues += char(mode);
        cues += char(track / 10 << 4 | track % 10);
        cues += char(index);
        cues += char(0);
        putBigEndian(cues, uint32_t(lba), 4);
    };
    cue(0x01, 0, 0, -150);
    int32_t lba = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const int mode = tracks[t].audio ? 0x01 : 0x41;
        cue(mode, int(t) + 1, 0, t == 0 ? -150 : lba);
        cue(mode, int(t) + 1, 1, lba);
        lba += tracks[t].sectors;
    }
    cues += char(0x01);
    cues += char(0xAA);
    cues += char(0x01);
    cues += char(0);
    putBigEndian(cues, uint32_t(lba), 4);
    image += "CUEX";
    putBigEndian(image, cues.size(), 4);
    image += cues;
    std::string dao;
    putLittleEndian(dao, 22 + 42 * tracks.size(), 4);
    dao.append(14, '\0'); // catalogue number
    dao.append(2, '\0'); // disc type
    dao += char(1);
    dao += char(tracks.size());
    uint64_t at = 0;
    for (const Track& t : tracks) {
        dao.append(12, '\0'); // ISRC
        putBigEndian(dao, 2352, 2);
        putBigEndian(dao, t.audio ? 0x07 : 0x06, 2);
        putBigEndian(dao, 0, 2);
        putBigEndian(dao, at, 8); // index 0
        putBigEndian(dao, at, 8); // index 1
        at += uint64_t(t.sectors) * 2352;
        putBigEndian(dao, at, 8);
    }
    image += "DAOX";
    putBigEndian(image, dao.size(), 4);
    image += dao;
    image += "END!";
    putBigEndian(image, 0, 4);
    image += "NER5";
    putBigEndian(image, chain, 8);
    return image;
}

inline std::string msf(int32_t sectors)
{
    char text[16];
    std::snprintf(
        text, sizeof text, "%02d:%02d:%02d", sectors / 75 / 60, sectors / 75 % 60, sectors % 75);
    return text;
}

// Writes `<dir>/<name>.bin` and its `.cue` or `.toc`, `<dir>/<name>.wav` and its `.toc`, or
// `<dir>/<name>.nrg`.
inline Image make(const std::string& dir, const std::string& name, const std::vector<Track>& tracks,
    Form form = Form::Cue)
{
    Image image;
    image.tracks = tracks;
    const bool bigEndian = form == Form::Toc;
    const std::string bin = dir + "/" + name
        + (form == Form::Nero          ? ".nrg"
                : form == Form::TocWav ? ".wav"
                                       : ".bin");
    std::ofstream data(bin, std::ios::binary);
    int32_t at = 0;
    for (const Track& t : tracks)
        at += t.sectors;
    if (form == Form::TocWav)
        data << wavHeader(uint32_t(at) * 2352);
    const std::streamoff base = data.tellp();
    at = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        image.starts.push_back(at);
        const Track& track = tracks[t];
        if (track.silent) {
            data.seekp(base + std::streamoff(at + track.sectors) * 2352);
        } else {
            std::string bytes;
            bytes.reserve(std::size_t(track.sectors) * 2352);
            for (int64_t i = 0; i < int64_t(track.sectors) * kFrames; ++i) {
                if (!track.audio) {
                    bytes.append(4, char(0x5A)); // loud noise should it ever be played
                    continue;
                }
                const int16_t v = sampleOf(int(t) + 1, i);
                putSample(bytes, v, bigEndian);
                putSample(bytes, int16_t(-v), bigEndian);
            }
            data.write(bytes.data(), std::streamsize(bytes.size()));
        }
        at += track.sectors;
    }
    data.close();
    // A silent last track is a hole up to here; an image that cannot be sized is no fixture.
    if (::truncate(bin.c_str(), off_t(base) + off_t(at) * 2352) != 0)
        throw std::runtime_error("cannot size the disc image " + bin);
    if (form == Form::Nero) {
        std::ofstream(bin, std::ios::binary | std::ios::app)
            << neroChunks(tracks, uint64_t(at) * 2352);
        image.path = bin;
        return image;
    }

    std::string sheet;
    if (form == Form::Cue) {
        sheet = "FILE \"" + name + ".bin\" BINARY\n";
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            char line[64];
            std::snprintf(line, sizeof line, "  TRACK %02d %s\n", int(t) + 1,
                tracks[t].audio ? "AUDIO" : "MODE1/2352");
            sheet += line;
            sheet += "    INDEX 01 " + msf(image.starts[t]) + "\n";
        }
        image.path = dir + "/" + name + ".cue";
    } else {
        const bool allAudio
            = std::all_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.audio; });
        const std::string file = name + (form == Form::TocWav ? ".wav" : ".bin");
        sheet = allAudio ? "CD_DA\n" : "CD_ROM\n";
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            sheet += tracks[t].audio ? "TRACK AUDIO\n" : "TRACK MODE1_RAW\n";
            sheet += (form == Form::TocWav ? "AUDIOFILE \"" : "FILE \"") + file + "\" "
                + msf(image.starts[t]) + " " + msf(tracks[t].sectors) + "\n";
        }
        image.path = dir + "/" + name + ".toc";
    }
    std::ofstream(image.path) << sheet;
    return image;
}

// Whether `out` holds `want` from frame `at` on (both interleaved stereo).
inline bool sameFrames(
    const std::vector<float>& out, std::size_t at, const std::vector<float>& want)
{
    return out.size() >= 2 * at + want.size()
        && std::equal(want.begin(), want.end(), out.begin() + std::ptrdiff_t(2 * at));
}

// Waits (a few seconds at most) until the reader has the ring full or the rest of the request
// in it, so a render that follows never finds it dry.
inline bool waitReadAhead(const cdaudio::CdPlayer& player)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!player.readAhead()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Renders `frames` frames at `rate` through the engine's mixer, a device period at a time,
// waiting for the reader before each period. After a new play request the ring may still be
// full of the old place, which the engine drops in its next period and so sounds nothing
// there: such periods, in which the position stays put, are left out.
inline std::vector<float> render(
    cdaudio::CdPlayer& player, std::size_t frames, int rate = 44100, std::size_t block = 512)
{
    std::vector<float> out(2 * frames);
    int skipped = 0;
    const cdaudio::TimeFormat format = player.timeFormat();
    for (std::size_t done = 0; done < frames;) {
        waitReadAhead(player);
        const std::size_t n = std::min(block, frames - done);
        std::span<float> period(out.data() + 2 * done, 2 * n);
        player.setTimeFormat(cdaudio::TimeFormat::Milliseconds);
        const uint32_t before = player.position();
        audio::Engine::instance().render(period, rate);
        const bool idle = player.mode() == cdaudio::Mode::Playing && player.position() == before
            && std::all_of(period.begin(), period.end(), [](float v) { return v == 0.0f; });
        player.setTimeFormat(format);
        if (idle && ++skipped <= 4)
            continue;
        done += n;
    }
    return out;
}

} // namespace discimage
