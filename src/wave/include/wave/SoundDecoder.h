#pragma once
// decodeSoundFile: a sound of any format libsndfile reads (AIFF, FLAC, Ogg Vorbis, Opus, MP3,
// CAF, W64, AU ...) decoded whole into a new 16-bit PCM buffer at the file's own rate, which
// then plays as a WAV sound does.

#include "wave/WaveReader.h"

#include <optional>
#include <string>

// Fills `found` as readWaveFile does (format: the 16-bit PCM the sound plays as; soundLength:
// its bytes; decodedFrom: what the file holds); `fill` holds the samples only for Ok. Answers
// CannotOpen for a file that cannot be opened, ReadFailed for an empty one, one whose decoded
// sound would pass 2 GiB, a stopped decode, and Corrupt for what libsndfile cannot decode.
// `step` gets file bytes, in proportion to the frames decoded. For a loading thread; throws as
// SoundFill does.
LoadResult decodeSoundFile(const std::string& path, WaveLoad& found, std::optional<SoundFill>& fill,
    const LoadStep& step = {});

// Frames decoded between two steps: 256 KiB of stereo 16-bit samples.
constexpr int kDecodeBlockFrames = 65536;
