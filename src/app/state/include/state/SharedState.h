#pragma once
// The player's shared state: options, what is loaded and how it plays. One instance lives
// in MainWindow; every subsystem that needs it gets a reference. UI thread only.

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

// How the sound in hand plays; the numbers are the ones the state has always held.
enum class PlayMode : int32_t {
    Wave = 0, // WAV through the output engine
    MediaLayer = 1, // through the command-string layer: MIDI, and WAV with "/M"
    Cd = 2, // an audio CD track
};

constexpr int32_t kLoopFlagOn = 0x7FFFFFFF;

struct SharedState {
    // Options, set once by the command line.
    bool scanSubdirs = false; // "/SUBDIR"
    bool useWallpaper = false; // "/W"
    bool mediaLayerOnly = false; // "/M" and "/CD"
    bool cdMode = false; // "/CD"
    std::string baseDir; // scanned folder, bytes as given, ends with "/" (unless cdMode)
    std::string cdDevice; // CD mode: a device node or disc image named on the command line

    // Playback.
    PlayMode playMode = PlayMode::Wave;
    int32_t loadedIndex = -1; // list index of the entry loaded last
    int32_t soundFileSize = 0; // 0 nothing loaded; WAV file size; 1 after an MCI play
    int32_t soundLength = 0; // WAV data bytes, or the MCI length (ms) of the open file
    WaveFormatRecord waveHeader; // format of the last WAV file read
    bool positionDragging = false; // the user moves positionSlider; the timer leaves it alone
    int32_t loopFlag = 0; // kLoopFlagOn when "loop sound" is checked, else 0
    int32_t volumeMillibels = 0; // hundredths of a dB, -5000..0
    int32_t panValue = 0; // -10000..10000
    int32_t rateHz = 10000; // Hz, 100..100000
};
