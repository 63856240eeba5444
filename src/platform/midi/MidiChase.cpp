/*
 * Works out the channel state that playback from a given event needs, by running through the
 * events before it without sounding them. Order matters: a program change takes the bank selected
 * before it, and a data entry goes to the parameter selected before it. Later values overwrite
 * earlier ones, and a reset message clears what was gathered so far.
 */
#include "platform/midi/MidiChase.h"

#include "platform/midi/MidiControllers.h"

#include <algorithm>

namespace midi {

// The bytes start after the F0 status. Each test checks the length before it indexes, so a short
// message just does not match.
bool isResetSysex(const uint8_t* d, std::size_t n)
{
    // GM system on/off: 7E <dev> 09 01|02|03
    if (n >= 4 && d[0] == 0x7E && d[2] == 0x09)
        return true;
    // GS reset: 41 <dev> 42 12 40 00 7F ...
    if (n >= 7 && d[0] == 0x41 && d[2] == 0x42 && d[3] == 0x12 && d[4] == 0x40 && d[5] == 0x00
        && d[6] == 0x7F)
        return true;
    // XG system on: 43 1n 4C 00 00 7E ...
    if (n >= 6 && d[0] == 0x43 && (d[1] & 0xF0) == 0x10 && d[2] == 0x4C && d[3] == 0 && d[4] == 0
        && d[5] == 0x7E)
        return true;
    return false;
}

ChaseState chaseTo(const MidiFile& file, std::size_t eventIndex)
{
    ChaseState s;
    const auto& events = file.events();
    // The event at eventIndex itself is left out, and an index past the end takes in the whole
    // file.
    const std::size_t end = std::min(eventIndex, events.size());
    for (std::size_t i = 0; i < end; ++i) {
        const MidiEvent& e = events[i];
        if (e.status == 0xF0) {
            ++s.sysexCount;
            // Clears all channels but not sysexCount, which goes on counting every message passed,
            // resets included.
            if (isResetSysex(file.sysexData().data() + e.sysexOffset, e.sysexLength))
                s.channels = {};
            continue;
        }
        ChaseState::Channel& c = s.channels[e.status & 0x0F];
        switch (e.status & 0xF0) {
        case 0xB0: {
            const int n = e.data1;
            if (n == kResetAllControllers) { // keeps program and bank, volume and pan
                // Saved first because the fill below wipes the whole controller array.
                const int8_t msb = c.cc[kBankSelectMsb], lsb = c.cc[kBankSelectLsb];
                const int8_t volume = c.cc[kChannelVolume], pan = c.cc[kPan];
                c.cc.fill(ChaseState::kUnset);
                c.cc[kBankSelectMsb] = msb;
                c.cc[kBankSelectLsb] = lsb;
                c.cc[kChannelVolume] = volume;
                c.cc[kPan] = pan;
                c.pitchBend = ChaseState::kUnset;
                c.pressure = ChaseState::kUnset;
                c.selectedMsb = c.selectedLsb = ChaseState::kUnset;
            } else if (n >= kFirstChannelMode) {
                // channel mode messages carry no state worth replaying
            } else if (n == kRpnMsb || n == kRpnLsb) {
                (n == kRpnMsb ? c.selectedMsb : c.selectedLsb) = int8_t(e.data2);
                // Changing from NRPN to RPN drops the other half of the old number. After NRPN 1,
                // 8 an RPN MSB of 0 clears the 8, or the next data entry would be taken for RPN 0,
                // 8.
                if (c.selectedIsNrpn)
                    (n == kRpnMsb ? c.selectedLsb : c.selectedMsb) = ChaseState::kUnset;
                c.selectedIsNrpn = false;
            } else if (n == kNrpnMsb || n == kNrpnLsb) {
                (n == kNrpnMsb ? c.selectedMsb : c.selectedLsb) = int8_t(e.data2);
                if (!c.selectedIsNrpn)
                    (n == kNrpnMsb ? c.selectedLsb : c.selectedMsb) = ChaseState::kUnset;
                c.selectedIsNrpn = true;
            } else if (n == kDataEntryMsb || n == kDataEntryLsb) {
                // Data for an NRPN, a half-selected number or an RPN outside the chased range is
                // dropped; after RPN 127, 127 nothing is stored.
                if (!c.selectedIsNrpn && c.selectedMsb == 0 && c.selectedLsb >= 0
                    && c.selectedLsb < kChasedRpns)
                    (n == kDataEntryMsb ? c.rpnMsb : c.rpnLsb)[std::size_t(c.selectedLsb)]
                        = int8_t(e.data2);
            } else if (n != kDataIncrement && n != kDataDecrement) {
                // Channel mode numbers were caught above, so n is below kFirstChannelMode here.
                c.cc[std::size_t(n)] = int8_t(e.data2);
            }
            break;
        }
        case 0xC0:
            c.program = e.data1;
            // A bank select takes effect at the next program change, so the pair is copied now; a
            // later bank select must not alter the program already chosen.
            c.bankMsbAtProgram = c.cc[kBankSelectMsb];
            c.bankLsbAtProgram = c.cc[kBankSelectLsb];
            break;
        case 0xD0:
            c.pressure = e.data1;
            break;
        case 0xE0:
            // Two 7-bit halves, low one first: 0 and 64 give 64 << 7 = 8192, the centre.
            c.pitchBend = int16_t(e.data1 | e.data2 << 7);
            break;
        // Notes and key pressure end up here and leave no trace in the state.
        default:
            break;
        }
    }
    return s;
}

} // namespace midi
