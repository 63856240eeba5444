#pragma once
// The RIFF/WAVE chunk walk over a file's bytes, in memory or read on demand. Qt-free and
// free of any I/O of its own, so the fuzz targets and the benchmarks compile it on its own.

#include "wave/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// Load result codes, as loadWaveFile answers them.
enum class LoadResult : int32_t {
    Ok, // the samples are in a new sound buffer
    CannotOpen, // the file cannot be opened
    Corrupt, // not RIFF/WAVE, or no data chunk after a format chunk
    Unsupported, // data after a format chunk, but not 8- or 16-bit PCM
    ReadFailed, // the file cannot be mapped (also an empty or a 2 GiB file)
};

namespace wave {

// Offsets and sizes are 32-bit signed in the player's state, so files from 2 GiB up are
// refused before the walk.
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;

// What the walk found. The fields mirror the shared state the loader writes.
struct WalkResult {
    // LoadResult::Ok means "supported data found": the loader still has to fill the buffer.
    // LoadResult::ReadFailed: a read failed, the file being shorter than its size said.
    LoadResult result = LoadResult::Corrupt;
    bool formatSeen = false; // the first "fmt " chunk was met: waveHeader is to be written
    WaveFormatRecord format; // its first 20 bytes, zero-completed where the file ends
    bool dataSeen = false; // a "data" chunk followed it: soundLength is to be written
    uint32_t dataOffset = 0; // the data payload's offset in the file
    uint32_t dataSize = 0; // the payload bytes inside the file; whole frames when supported
};

// True for PCM with 8 or 16 bits per sample, the only formats the player plays.
bool isPlayableFormat(const WaveFormatRecord& format);

// Reads exactly `bytes` bytes at `offset` of the file into `into`; false when it cannot.
using ReadAt = std::function<bool(uint64_t offset, uint8_t* into, std::size_t bytes)>;

// Walks a file of `size` bytes (at most kMaxFileSize) through `read`, which it asks only for
// chunk headers and the format's 20 bytes. Never reads outside the size: a chunk header not
// wholly inside it ends the walk, a data payload is cut at its end.
WalkResult walkWaveFile(uint64_t size, const ReadAt& read);

// The same over the whole file's bytes in memory.
WalkResult walkWaveFile(std::span<const uint8_t> file);

} // namespace wave
