#pragma once
// MIDI (and "/M") playback through the command-string layer under the alias "PlayingMIDI".

#include "state/SharedState.h"

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QListWidget;
class QWidget;

// How a command ended, as far as the program tells failures apart.
enum class MciOutcome {
    Done,
    CannotOpenFile, // missing, unreadable, or not a regular file
    InvalidFile, // damaged, or not of the type its device plays
    Failed, // anything else; MciReply::why says what
};

struct MciReply {
    MciOutcome outcome = MciOutcome::Done;
    std::string text; // the reply
    std::string why; // the layer's own words for a failure
};

// The one place the program talks to the command-string layer. Tests put a recorder here.
class MciChannel {
public:
    virtual ~MciChannel() = default;
    virtual std::string sendMciString(const std::string& command) = 0;
    // The same command with its outcome; a channel that cannot tell reports every command done.
    virtual MciReply sendMciCommand(const std::string& command)
    {
        return { MciOutcome::Done, sendMciString(command), {} };
    }
};

// Reads a reply as a number: leading blanks skipped, optional sign, digits up to the first
// non-digit; an empty or non-numeric reply reads 0. Never fails.
int32_t replyAsNumber(const std::string& reply);

// How a play sent with "notify" ended, as the channel reports it.
enum class MidiNotice {
    Successful, // played to its end
    Superseded, // another notified command replaced it
    Aborted, // stopped or closed
    Failure, // the device failed
};

// Why the pick's file could not be opened; Opened also when no open was needed.
struct MidiOpenResult {
    MciOutcome outcome = MciOutcome::Done;
    std::string why;
    bool opened() const { return outcome == MciOutcome::Done; }
};

struct MidiControls {
    QListWidget* soundList = nullptr;
    QCheckBox* loopBox = nullptr;
    QWidget* panSlider = nullptr; // pan
    QWidget* rateSlider = nullptr; // frequency
    QWidget* volumeSlider = nullptr; // volume
};

class MidiPlayback {
public:
    MidiPlayback(SharedState& state, MciChannel& channel, MidiControls controls,
        std::function<void()> updateInfoPanel);

    void stopMidi(); // "STOP PlayingMIDI"
    int32_t midiPosition(); // "Status PlayingMIDI Position", read as a number
    bool isPlaying() const; // "Status PlayingMIDI Mode" answers "playing"
    void playMidiFrom(int32_t n); // "Play PlayingMIDI From <n> notify"
    // Opens the pick unless it is the loaded one, and plays it from the start. A failed open
    // leaves nothing open and nothing playing, and the panel back on the device line; the
    // caller tells the user. Picking the same entry again does not retry the open.
    MidiOpenResult playSelectedMidi();
    void mciNotify(MidiNotice notice); // replays a finished play when looping
    void setSlidersEnabled(bool enabled);
    void shutDown(); // stopMidi, then "CLOSE PlayingMIDI"

private:
    SharedState& m_state;
    MciChannel& m_channel;
    MidiControls m_controls;
    std::function<void()> m_updateInfoPanel;
};
