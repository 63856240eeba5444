#pragma once
// loadWaveFile: reads one WAV file, walks it, and hands a playable sound to the output.

#include "wave/SoundOutput.h"
#include "wave/WaveParse.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What a load tells the one who shows its progress. Any member may be empty.
struct LoadProgress {
    // A long load begins; its progress will run from 0 to last (the file size minus one).
    std::function<void(int32_t last)> show;
    // Bytes of the file copied so far.
    std::function<void(int32_t position)> advance;
    // The load is over, however it ended; called also when show was not (a no-op then).
    std::function<void()> hide;
};

// What a load found out about the file, as far as it got.
struct WaveLoad {
    std::optional<int32_t> fileSize; // the file's size once opened; 0 for an empty file
    std::optional<WaveFormatRecord> format; // a format chunk was read (decoded: what it plays as)
    std::optional<int32_t> soundLength; // data bytes, once a data chunk was met
    std::optional<DecodedFormat> decodedFrom; // a decoded sound: the file's own format
};

// After each block a load has read: how far into the file it got (bytes). False stops the
// load, which then ends as LoadResult::ReadFailed.
using LoadStep = std::function<bool(int32_t position)>;

// Fills `found` as the walk meets each fact, and replaces the output's buffer only for
// LoadResult::Ok. From 524,288 bytes the progress is shown. Exceptions of
// SoundOutput::fillSoundBuffer pass through after the file is released and hide has been
// called, with `found` holding what was met.
LoadResult loadWaveFile(const std::string& path, SoundOutput& output, WaveLoad& found,
    const LoadProgress& progress = {});

// The same without an output: the samples go into a new fill, which holds them only for
// LoadResult::Ok. For a loading thread; throws as SoundFill does.
LoadResult readWaveFile(const std::string& path, WaveLoad& found, std::optional<SoundFill>& fill,
    const LoadStep& step = {});

// Files from this size up show the loading box.
constexpr uint32_t kLoadingBoxThreshold = 0x80000;
