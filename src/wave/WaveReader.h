#pragma once
// LoadWaveFile: reads one WAV file, walks it, and hands a playable sound to the output.

#include "SharedState.h"
#include "wave/WaveParse.h"

#include <cstdint>
#include <string>

class QGroupBox;
class SoundOutput;
class TRedGauge;

// Returns LoadOk .. LoadCannotMap. Writes SoundFileSize, WaveHeader and SoundLength as the
// walk meets them; replaces the output's buffer only for LoadOk. From 524,288 bytes the
// loading box is shown (and hidden again however the load ends); either widget may be null.
// Exceptions of SoundOutput::FillSoundBuffer pass through after the file is released.
int32_t LoadWaveFile(const std::string& FileName, SharedState& state, SoundOutput& output,
    QGroupBox* LoadingBox = nullptr, TRedGauge* LoadingGauge = nullptr);

// Files from this size up show the loading box.
constexpr uint32_t kLoadingBoxThreshold = 0x80000;
