#pragma once
// Sounds through the media layer under the alias "PlayingMIDI": MIDI files, and every file
// with "/M".

#include "playback/Playback.h"

#include <cstdint>
#include <string>

class LayerChannel;
class Player;
struct PlayerState;
enum class LayerNotice;

class LayerPlayback : public Playback {
public:
    LayerPlayback(Player& player, PlayerState& state, LayerChannel& channel);

    // Opens `path` for list row `row` unless that row is the one loaded, and plays it from
    // the start. A failed open leaves nothing open and nothing playing, the panel back on the
    // device line, and says why in the player's error box. Picking the same row again does
    // not retry a failed open.
    void playOnLayer(int32_t row, const std::string& path);
    int32_t layerPosition(); // "Status PlayingMIDI Position", read as a number
    void playFrom(int32_t ms); // "Play PlayingMIDI From <ms> notify"
    // A notified play ended: a finished one starts again while looping.
    void playEnded(LayerNotice notice);
    void shutDown(); // stops, then "CLOSE PlayingMIDI"

    void stop() override; // "STOP PlayingMIDI"
    bool positionCanChange() const override { return isPlaying(); }
    bool isPlaying() const override; // "Status PlayingMIDI Mode" answers "playing"
    void updatePosition() override;
    void dragPosition(int32_t) override { }
    void releasePosition(int32_t step) override;

private:
    Player& m_player;
    PlayerState& m_state;
    LayerChannel& m_channel;
};
