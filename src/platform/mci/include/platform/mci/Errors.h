#pragma once
// Result codes of the media layer. Ok is success; the texts are for people.

#include <string>

namespace mci {

enum class Error : int {
    Ok = 0,
    UnknownCommand = 1,
    UnknownDevice,
    MissingParameter,
    BadKeyword,
    BadNumber,
    OutOfRange,
    NoClosingQuote,
    ExtraCharacters,
    AliasInUse,
    UnknownDeviceType,
    CannotOpenFile,
    InvalidFile,
    DeviceInUse,
    NoSoundFont,
    NoOutputDevice,
    Unsupported,
    Busy,
};

std::string errorText(Error code);

} // namespace mci
