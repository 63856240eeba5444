#pragma once
// The channel the program uses: every command goes to the command-string layer, and the
// layer's completion notices come back as calls of the notice handler. UI thread only.

#include "midi/MidiPlayback.h"

#include <QObject>

#include <functional>
#include <string>

class LayerChannel : public QObject, public MciChannel {
public:
    // onNotice gets each completion notice of a command sent with "notify", from the event
    // loop, never from inside sendMciString.
    explicit LayerChannel(std::function<void(MidiNotice)> onNotice);

    std::string sendMciString(const std::string& command) override;

    // The SoundFont for MIDI: the settings key "SoundFont" when not empty, else the system's
    // default General MIDI SoundFont. Only the first call before the first MIDI open counts;
    // it reads nothing.
    static void setSoundFontPath(std::string path);
    // Starts reading the SoundFont in the background, once MIDI can be played (the folder
    // holds a MIDI file, or every file goes through the layer). Never blocks.
    static void preloadSoundFont();

protected:
    bool event(QEvent* event) override;

private:
    std::function<void(MidiNotice)> m_onNotice;
};
