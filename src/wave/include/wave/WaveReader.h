#pragma once
// loadWaveFile: reads one WAV file, walks it, and hands a playable sound to the output.

#include "wave/WaveParse.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class SoundOutput;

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
    std::optional<WaveFormatRecord> format; // a format chunk was read
    std::optional<int32_t> soundLength; // data bytes, once a data chunk was met
};

// Fills `found` as the walk meets each fact, and replaces the output's buffer only for
// LoadResult::Ok. From 524,288 bytes the progress is shown. Exceptions of
// SoundOutput::fillSoundBuffer pass through after the file is released and hide has been
// called, with `found` holding what was met.
LoadResult loadWaveFile(const std::string& path, SoundOutput& output, WaveLoad& found,
    const LoadProgress& progress = {});

// Files from this size up show the loading box.
constexpr uint32_t kLoadingBoxThreshold = 0x80000;
