#pragma once
// The format of a WAV sound as its file describes it.

#include <cstdint>
#include <string>

// The first 20 bytes of a WAV format chunk, as the reader copies them (little-endian on disk,
// host order here).
struct WaveFormatRecord {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
    uint8_t trailing[2] = { 0, 0 }; // copied from the file, never read
};
static_assert(sizeof(WaveFormatRecord) == 20);

// The format tags the player tells apart (WaveFormatRecord::wFormatTag holds the raw value).
enum class WaveFormatTag : uint16_t {
    Pcm = 1,
    IeeeFloat = 3, // 32-bit float samples (what a device may run at)
    MuLaw = 257, // IBM mu-law
    ALaw = 258, // IBM a-law
    Adpcm = 259, // IBM ADPCM
};

// What a sound decoded into 16-bit PCM was in its file.
struct DecodedFormat {
    std::string name; // as the panel shows it: "FLAC", "AIFF", "Ogg Vorbis", "Opus", "MP3" ...
    uint16_t bits = 0; // bits per sample in the file; 0 for a format that has none (lossy)
};
