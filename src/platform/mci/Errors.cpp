#include "platform/mci/Errors.h"

namespace mci {

std::string errorText(int code)
{
    switch (code) {
    case kOk:
        return "The command succeeded.";
    case kUnknownCommand:
        return "The command is not known.";
    case kUnknownDevice:
        return "No device is open under that name.";
    case kMissingParameter:
        return "The command needs more parameters.";
    case kBadKeyword:
        return "The command has a word it does not know.";
    case kBadNumber:
        return "A number was expected.";
    case kOutOfRange:
        return "The position is outside the file.";
    case kNoClosingQuote:
        return "A quoted name has no closing quotation mark.";
    case kExtraCharacters:
        return "A quoted name is followed by other characters.";
    case kAliasInUse:
        return "That alias is already in use.";
    case kUnknownDeviceType:
        return "No device plays files of that type.";
    case kCannotOpenFile:
        return "The file cannot be opened.";
    case kInvalidFile:
        return "The file is damaged or not of its type.";
    case kDeviceInUse:
        return "The device is already in use.";
    case kNoSoundFont:
        return "No SoundFont could be loaded.";
    case kNoOutputDevice:
        return "No sound output device could be opened.";
    case kUnsupported:
        return "The device does not support that.";
    case kBusy:
        return "The device is busy.";
    default:
        return "Unknown error.";
    }
}

} // namespace mci
