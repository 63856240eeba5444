#pragma once
// What the player holds: how the sound in hand plays, what is loaded, and the live controls'
// values. The Player owns the one instance; everyone else reads it through Player::state().

#include "wave/WaveFormat.h"

#include <cstdint>
#include <optional>

// How the sound in hand plays.
enum class PlayMode : int32_t {
    Wave = 0, // WAV (or a sound decoded into memory) through the output engine
    MediaLayer = 1, // through the media layer: MIDI, and every file with "/M"
    Cd = 2, // an audio CD track
};

struct PlayerState {
    PlayMode playMode = PlayMode::Wave;
    int32_t loadedRow = -1; // list row of the entry loaded last (any load attempt or open)
    bool loaded = false; // a WAV was read, or a media-layer play started
    int32_t fileSize = 0; // bytes of the WAV file read last
    int32_t soundLength = 0; // WAV data bytes, or the media-layer length (ms) of the open file
    WaveFormatRecord waveHeader; // format of the last WAV file read; rate 11025 before any
    // The file's own format when the sound in hand was decoded (it plays as waveHeader says).
    std::optional<DecodedFormat> decodedFrom;
    bool positionDragging = false; // the user moves the position knob; the tick leaves it
    bool looping = false; // "loop sound"
    int32_t volumeMillibels = 0; // hundredths of a dB, -5000..0
    int32_t pan = 0; // -10000 (left only)..10000 (right only)
    int32_t rateHz = 10000; // 100..100000
};
