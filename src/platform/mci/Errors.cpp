/*
 * Turns an error code into one fixed English sentence.
 */
#include "platform/mci/Errors.h"

namespace mci {

std::string errorText(Error code)
{
    switch (code) {
    case Error::Ok:
        return "The command succeeded.";
    case Error::UnknownCommand:
        return "The command is not known.";
    case Error::UnknownDevice:
        return "No device is open under that name.";
    case Error::MissingParameter:
        return "The command needs more parameters.";
    // Also the answer to surplus words, as in "pause x now".
    case Error::BadKeyword:
        return "The command has a word it does not know.";
    case Error::BadNumber:
        return "A number was expected.";
    // Covers a play whose start lies after its end too, even when both positions are inside the
    // file.
    case Error::OutOfRange:
        return "The position is outside the file.";
    case Error::NoClosingQuote:
        return "A quoted name has no closing quotation mark.";
    // The tokenizer gives this code for a quotation mark in the middle of an unquoted word as
    // well.
    case Error::ExtraCharacters:
        return "A quoted name is followed by other characters.";
    case Error::AliasInUse:
        return "That alias is already in use.";
    case Error::UnknownDeviceType:
        return "No device plays files of that type.";
    case Error::CannotOpenFile:
        return "The file cannot be opened.";
    case Error::InvalidFile:
        return "The file is damaged or not of its type.";
    case Error::DeviceInUse:
        return "The device is already in use.";
    case Error::NoSoundFont:
        return "No SoundFont could be loaded.";
    case Error::NoOutputDevice:
        return "No sound output device could be opened.";
    case Error::Unsupported:
        return "The device does not support that.";
    case Error::Busy:
        return "The device is busy.";
    // Catches codes without a case of their own. A newly added code lands here until it gets a
    // sentence, and compilers commonly do not warn about it because a default exists.
    default:
        return "Unknown error.";
    }
}

} // namespace mci
