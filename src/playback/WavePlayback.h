#pragma once
// WAV sounds through the output engine: the loaded file in one static buffer.

#include "playback/Playback.h"

#include <cstdint>
#include <string>

class Player;
class SoundOutput;
struct PlayerState;

class WavePlayback : public Playback {
public:
    WavePlayback(Player& player, PlayerState& state, SoundOutput& output);

    // Loads `path` into the buffer (the loading box while it is long) and reports a failure
    // in the player's error box; whatever was held before is dropped then.
    void load(const std::string& path);
    // Plays the loaded buffer from its start with the live controls' values.
    void playFromStart();
    // Goes on from where the sound stands (a pause, a loop switched on).
    void playFromHere();
    // Stops where it is, keeping the position (a pause).
    void pause();
    int64_t positionBytes() const;

    void stop() override;
    bool positionCanChange() const override;
    bool isPlaying() const override;
    void updatePosition() override;
    void dragPosition(int32_t step) override;
    void releasePosition(int32_t) override { }

private:
    Player& m_player;
    PlayerState& m_state;
    SoundOutput& m_output;
};
