#pragma once
// What a straight play-through leaves in each channel just before a given event: program,
// bank, controllers, registered parameters, pitch bend and pressure. A seek computes it on
// the control side (a walk over the events before the target) so that the render side only
// replays a small, fixed-size summary. Qt-free.

#include "platform/midi/MidiFile.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace midi {

struct ChaseState {
    static constexpr int kUnset = -1;
    struct Channel {
        int16_t program = kUnset;
        int16_t bankMsbAtProgram = kUnset; // the bank the last program change chose
        int16_t bankLsbAtProgram = kUnset;
        std::array<int8_t, 128> cc; // kUnset when never sent
        int16_t pitchBend = kUnset; // 0..16383
        int16_t pressure = kUnset;
        std::array<int8_t, 3> rpnMsb; // pitch-bend range, fine tuning, coarse tuning
        std::array<int8_t, 3> rpnLsb;
        int8_t selectedMsb = kUnset; // the parameter data entry goes to at the target
        int8_t selectedLsb = kUnset;
        bool selectedIsNrpn = false;
        Channel()
        {
            cc.fill(kUnset);
            rpnMsb.fill(kUnset);
            rpnLsb.fill(kUnset);
        }
    };
    std::array<Channel, 16> channels;
    uint32_t sysexCount = 0; // the first sysexCount entries of MidiFile::sysexEvents() are resent
};

// The state just before events()[eventIndex] (all events when eventIndex is past the end).
ChaseState chaseTo(const MidiFile& file, std::size_t eventIndex);

// Whether a system-exclusive body (without F0/F7) is a GM, GS or XG reset.
bool isResetSysex(const uint8_t* data, std::size_t length);

} // namespace midi
