#pragma once
// MIDI (and "/M") playback through the command-string layer under the alias "PlayingMIDI".

#include "state/SharedState.h"

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QListWidget;
class QWidget;

// The one place the program talks to the command-string layer. Tests put a recorder here.
class MciChannel {
public:
    virtual ~MciChannel() = default;
    virtual std::string SendMciString(const std::string& command) = 0;
};

// Reads a reply as a number: leading blanks skipped, optional sign, digits up to the first
// non-digit; an empty or non-numeric reply reads 0. Never fails.
int32_t ReplyAsNumber(const std::string& reply);

struct MidiControls {
    QListWidget* ListBox1 = nullptr;
    QCheckBox* Loop = nullptr;
    QWidget* TrackBar1 = nullptr; // pan
    QWidget* TrackBar2 = nullptr; // frequency
    QWidget* TrackBar3 = nullptr; // volume
};

class MidiPlayback {
public:
    MidiPlayback(SharedState& state, MciChannel& channel, MidiControls controls,
        std::function<void()> updateInfoPanel);

    void StopMidi(); // "STOP PlayingMIDI"
    int32_t MidiPosition(); // "Status PlayingMIDI Position", read as a number
    void PlayMidiFrom(int32_t n); // "Play PlayingMIDI From <n> notify"
    void PlaySelectedMidi();
    void MciNotify(int code); // a completion notice: 1 successful, 2 superseded, 4 aborted, 8 failure
    void SetSlidersEnabled(bool enabled);
    void Shutdown(); // StopMidi, then "CLOSE PlayingMIDI"

private:
    SharedState& m_state;
    MciChannel& m_channel;
    MidiControls m_controls;
    std::function<void()> m_updateInfoPanel;
};
