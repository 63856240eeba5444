// How loud songs play, measured with the standard loudness meter (libebur128, ITU-R BS.1770 /
// EBU R128) on what the sequencer renders, beside the loudness the song level predicts and the
// demo recordings' own loudness:
//
//   build/<dir>/bench/midi/sonavo_bench_midi_loudness SOUNDFONT [SONG.mid ...]
//
// Without songs it plays the demo songs and a few generated ones, dense ones among them. Per
// song: the predicted and measured integrated loudness (LUFS), the sample peak, the samples at
// full scale, the share of 10 ms blocks in which the limiter cut more than 1 dB, and how long
// the open's share (presets made resident and measured, the level estimated) took.

#include "mci/MidiFixture.h"
#include "mci/SoundFiles.h"
#include "platform/midi/MidiChase.h"
#include "platform/midi/MidiFile.h"
#include "platform/midi/Sequencer.h"
#include "platform/midi/SongLevel.h"
#include "platform/midi/SynthHost.h"
#include "support/TempDir.h"

#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Shared by the synth, the sequencer and the meter; loudness and tail lengths are right only while
// all three run at this rate.
constexpr int kRate = 44100;
constexpr std::size_t kBlockFrames = kRate / 100; // 10 ms
// Seconds rendered past the song's end at most, so a voice that never falls silent cannot keep
// play() looping.
constexpr double kLongestTailS = 30;

struct Result {
    double predicted = 0; // LUFS, with the song's gain
    double measured = 0;
    double peak = 0;
    // Counts single samples, not frames: a frame with both channels at full scale adds two.
    std::size_t fullScale = 0;
    double limitedShare = 0; // of 10 ms blocks, limiter below -1 dB
    double openMs = 0;
};

// Takes interleaved stereo at kRate, so the frame count is half the number of floats.
double loudnessOf(const std::vector<float>& stereo)
{
    ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_I);
    ebur128_add_frames_float(st, stereo.data(), stereo.size() / 2);
    // Minus infinity stays as the result if the meter delivers no value.
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

// Renders one song offline, as fast as the synth allows, and fills r; false, with r untouched,
// when the bytes do not parse or there is no synth. The sound font and sample rate must already be
// set on the host.
bool play(const std::vector<uint8_t>& bytes, Result& r)
{
    const std::optional<midi::MidiFile> file = midi::MidiFile::parse(bytes);
    midi::SynthHost& host = midi::SynthHost::instance();
    fluid_synth_t* synth = host.synth();
    if (!file || !synth)
        return false;
    // The clock starts after parsing and stops before the estimate for r.predicted, so openMs
    // covers only the presets and the gain.
    const auto t0 = std::chrono::steady_clock::now();
    host.usePresets(midi::presetsOf(*file));
    auto levelOf = [&](midi::PresetId p) { return host.presetLevel(p); };
    const float gain = midi::songGain(*file, levelOf);
    r.openMs
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The gain is a linear factor, so it is added in decibels: a gain of 0.5 turns an estimate of
    // -14 LUFS into about -20.
    r.predicted = midi::estimateSongLoudness(*file, levelOf) + 20 * std::log10(gain);

    midi::Sequencer sequencer(*file, synth, kRate, gain);
    sequencer.play(0, sequencer.frameOf(file->lengthUs()), 0, midi::chaseTo(*file, 0));
    std::vector<float> out, block(2 * kBlockFrames);
    std::size_t blocks = 0, limited = 0;
    const double longest = double(file->lengthUs()) / 1e6 + kLongestTailS;
    // Runs on past the last event while the sequencer is busy, up to the cap: a 60 s song stops
    // after 90 s, or 3,969,000 frames.
    while (sequencer.busy() && double(out.size() / 2) < longest * kRate) {
        // Cleared each round so that nothing of the previous block can end up in the next one.
        std::fill(block.begin(), block.end(), 0.0f);
        sequencer.render(block.data(), kBlockFrames);
        out.insert(out.end(), block.begin(), block.end());
        ++blocks;
        // Asked once per block, so each block counts at most once: a lowest gain of 0.88 (-1.1 dB)
        // adds one, 0.90 (-0.9 dB) adds none.
        limited += sequencer.takeLowestLimiterGain() < 0.891251f; // -1 dB
    }
    r.measured = loudnessOf(out);
    for (const float v : out) {
        r.peak = std::max(r.peak, double(std::fabs(v)));
        r.fullScale += std::fabs(v) >= 1.0f;
    }
    // A song that renders no block gives 0 instead of dividing by zero.
    r.limitedShare = blocks ? double(limited) / double(blocks) : 0;
    return true;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SOUNDFONT [SONG.mid ...]\n", argv[0]);
        return 2;
    }
    const testsupport::TempDir dir("sonavo-bench");
    midi::SynthHost& host = midi::SynthHost::instance();
    host.setSoundFontPath(argv[1]);
    // The path is compared as well, since a synth with another sound font loaded would give
    // figures for the wrong one.
    if (!host.synth() || host.loadedPath() != argv[1]) {
        std::fprintf(stderr, "%s does not load\n", argv[1]);
        return 1;
    }
    host.setSampleRate(kRate);

    struct Song {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Song> songs;
    for (int i = 2; i < argc; ++i)
        songs.push_back({ std::filesystem::path(argv[i]).filename().string(), readFile(argv[i]) });
    if (songs.empty()) {
        const std::string demo = dir / "demo";
        const std::string command
            = std::string("'") + SONAVO_MAKE_DEMO + "' '" + demo + "' > /dev/null";
        // If the demo tool fails, only the demo part is skipped; the generated songs below still
        // run.
        if (std::system(command.c_str()) == 0) {
            std::printf("%-32s %9s\n", "demo recording", "LUFS");
            // The iteration order is unspecified, so the demo rows may come in a different order
            // on another machine.
            for (const auto& e : std::filesystem::recursive_directory_iterator(demo)) {
                const std::string path = e.path().string();
                if (e.path().extension() == ".wav")
                    std::printf("%-32s %9.1f\n", e.path().filename().c_str(),
                        loudnessOf(soundfiles::decode(path)));
                else if (e.path().extension() == ".mid")
                    songs.push_back({ e.path().filename().string(), readFile(path) });
            }
            std::printf("\n");
        }
        songs.push_back({ "dense, 16 channels", fixture::dense(16) });
        songs.push_back({ "dense, 16 channels, fast", fixture::dense(16, 30) });
        songs.push_back({ "all voices at full velocity", fixture::wall(16) });
        songs.push_back({ "drums alone", fixture::drums(16) });
        songs.push_back({ "band", fixture::band(16) });
        songs.push_back({ "piano, two hands", fixture::pianoHands(16) });
        songs.push_back({ "solo piano", fixture::solo(16, 0, 80) });
        songs.push_back({ "soft flute", fixture::solo(16, 73, 64) });
        songs.push_back({ "strings", fixture::solo(16, 48, 90) });
        songs.push_back({ "church organ", fixture::solo(16, 19, 100) });
    }
    std::printf("%-32s %9s %9s %6s %9s %6s %9s %8s\n", "song", "predicted", "measured", "error",
        "peak dBFS", "at 1.0", "limited %", "open ms");
    for (const Song& song : songs) {
        // Fresh for each song, because play() accumulates peak and fullScale onto what is there.
        Result r;
        if (!play(song.bytes, r)) {
            std::printf("%-32s does not play\n", song.name.c_str());
            continue;
        }
        // A positive error means louder than predicted: -16.5 measured against -18.0 gives 1.5. A
        // silent song has peak 0, which prints as -inf dBFS.
        std::printf("%-32s %9.1f %9.1f %6.1f %9.2f %6zu %9.2f %8.1f\n", song.name.c_str(),
            r.predicted, r.measured, r.measured - r.predicted, 20 * std::log10(r.peak), r.fullScale,
            100 * r.limitedShare, r.openMs);
    }
    return 0;
}
