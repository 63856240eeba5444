#pragma once
// WAV sounds through the output engine: the loaded file in one static buffer. A load runs on a
// thread of its own while the window stays live; the loading box shows only for a load that
// lasts long enough to be seen.

#include "playback/Playback.h"

#include <cstdint>
#include <memory>
#include <string>

class Player;
class QTimer;
class SoundLoad;
class SoundOutput;
struct PlayerState;

class WavePlayback : public Playback {
public:
    WavePlayback(Player& player, PlayerState& state, SoundOutput& output);
    ~WavePlayback() override;

    // Starts loading `path` (decoded by the sound library when `decode`) in place of whatever
    // was held, which is dropped at once. Once it is over, the player hears of it through
    // Player::loadEnded (a failure told in its error box first).
    void load(const std::string& path, bool decode);
    // Drops a load still running: nothing of it is kept or told.
    void cancelLoad();
    bool isLoading() const { return m_load != nullptr; }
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
    void loadOver();
    void showLoadingBox();

    Player& m_player;
    PlayerState& m_state;
    SoundOutput& m_output;
    std::unique_ptr<SoundLoad> m_load; // the load running, until it is over
    QTimer* m_boxTimer = nullptr; // shows the box once a load has lasted the player's delay
    QTimer* m_gaugeTimer = nullptr; // while the box shows: the gauge once per frame
    bool m_boxShown = false;
};
