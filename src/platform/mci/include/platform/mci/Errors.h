#pragma once
// Result codes of the command-string layer. 0 is success; the texts are for people.

#include <string>

namespace mci {

enum Error : int {
    kOk = 0,
    kUnknownCommand = 1,
    kUnknownDevice,
    kMissingParameter,
    kBadKeyword,
    kBadNumber,
    kOutOfRange,
    kNoClosingQuote,
    kExtraCharacters,
    kAliasInUse,
    kUnknownDeviceType,
    kCannotOpenFile,
    kInvalidFile,
    kDeviceInUse,
    kNoSoundFont,
    kNoOutputDevice,
    kUnsupported,
    kBusy,
};

std::string errorText(int code);

} // namespace mci
