#pragma once
// The channel the program uses: every command goes to the media layer, and the layer's
// completion notices come back as calls of the notice handler. UI thread only.

#include "midi/LayerChannel.h"

#include <QObject>

#include <string>

class PlatformLayerChannel : public QObject, public LayerChannel {
public:
    PlatformLayerChannel() = default;

    std::string sendString(const std::string& command) override;
    LayerReply sendCommand(const std::string& command) override;

    // The SoundFont for MIDI: the settings key "SoundFont" when not empty, else the system's
    // default General MIDI SoundFont. Only the first call before the first MIDI open counts;
    // it reads nothing.
    static void setSoundFontPath(std::string path);
    // Starts reading the SoundFont in the background, once MIDI can be played (the folder
    // holds a MIDI file, or every file goes through the layer). Never blocks.
    static void preloadSoundFont();

protected:
    bool event(QEvent* event) override;
};
