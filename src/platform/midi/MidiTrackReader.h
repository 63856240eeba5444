#pragma once
// Reading one MTrk chunk of a Standard MIDI File.

#include "platform/midi/MidiFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace midi {

// A track's events before they are merged; tempo changes kept apart for the tempo map.
struct RawTrack {
    std::vector<MidiEvent> events;
    std::vector<std::pair<uint64_t, uint32_t>> tempos; // tick, microseconds per quarter note
    uint64_t endTick = 0;
};

// Reads the body of one track chunk into `track`, appending sysex bodies to `sysex`. An
// event cut short by the end of the chunk ends the track (the events before it still play);
// a byte sequence no MIDI file can hold refuses the file: false, and why in `error`.
bool readTrack(std::span<const uint8_t> chunk, std::vector<uint8_t>& sysex, RawTrack& track,
    std::string* error);

} // namespace midi
