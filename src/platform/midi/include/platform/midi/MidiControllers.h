#pragma once
// Controller numbers of control-change messages (status 0xB0) that the chase, the sequencer
// and the song level read or send.

#include <cstdint>

namespace midi {

constexpr uint8_t kBankSelectMsb = 0;
constexpr uint8_t kDataEntryMsb = 6;
constexpr uint8_t kChannelVolume = 7;
constexpr uint8_t kPan = 10;
constexpr uint8_t kExpression = 11;
constexpr uint8_t kBankSelectLsb = 32;
constexpr uint8_t kDataEntryLsb = 38;
constexpr uint8_t kSustain = 64;
constexpr uint8_t kDataIncrement = 96;
constexpr uint8_t kDataDecrement = 97;
constexpr uint8_t kNrpnLsb = 98;
constexpr uint8_t kNrpnMsb = 99;
constexpr uint8_t kRpnLsb = 100;
constexpr uint8_t kRpnMsb = 101;
// From here on the numbers are channel mode messages, not controllers with a value to keep.
constexpr uint8_t kFirstChannelMode = 120;
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kResetAllControllers = 121;

// Registered parameter numbers (MSB 0) the chase keeps, in this order; the null parameter
// (127, 127) deselects.
constexpr uint8_t kRpnPitchBendRange = 0;
constexpr uint8_t kRpnFineTuning = 1;
constexpr uint8_t kRpnCoarseTuning = 2;
constexpr int kChasedRpns = 3;
constexpr uint8_t kRpnNull = 127;

} // namespace midi
