#pragma once
// The media layer: the stand-in for the system's media control strings. A small
// interpreter of
//   open <element> [type sequencer|waveaudio] [alias <a>]    close <d>|all
//   play <d> [from <ms>] [to <ms>]    stop <d>|all    pause <d>    resume <d>
//   seek <d> to <ms>|start|end    status <d> length|position|mode|ready|time format
//   set <d> time format milliseconds
// each optionally followed by "notify" (and "wait", refused for play). Words are
// case-insensitive; an element in double quotes is taken literally. Devices are chosen by
// "type" or by extension (.mid .midi .rmi sequencer, .wav waveaudio). Positions and lengths
// are integers in milliseconds. Call from the UI thread only.

#include "platform/mci/Errors.h"

#include <QEvent>

#include <string>

class QObject;

namespace mci {

struct Result {
    Error code = Error::Ok;
    std::string reply;
};

Result sendString(const std::string& command, QObject* callback);

// How a command sent with "notify" ended.
enum class Notice : int {
    Successful = 1, // played to its end
    Superseded = 2, // another command with "notify" replaced it
    Aborted = 4, // stopped, closed or replaced without "notify"
    Failure = 8, // the device failed
};

// A completion notice, posted to the callback object of a command that carried "notify" and
// delivered on the UI thread.
class NotifyEvent : public QEvent {
public:
    explicit NotifyEvent(Notice notice);
    static QEvent::Type type();
    const Notice code;
};

// The SoundFont for MIDI: the settings key "SoundFont" when not empty, else the system's
// default General MIDI SoundFont. Only a call before the load has begun chooses the path; it
// does not start the load.
void setSoundFontPath(std::string path);

// Starts loading the SoundFont in the background, once MIDI is likely to be played (the
// listed folder holds a MIDI file, or every file goes through this layer). Never blocks; a
// MIDI open without it loads the SoundFont then.
void preloadSoundFont();

} // namespace mci
