#pragma once
// One kind of playback behind the player: the WAV buffer, the media layer, or the CD player.
// The player picks the one that matches its play mode. UI thread only.

#include <cstdint>

class Playback {
public:
    virtual ~Playback() = default;

    virtual void stop() = 0;
    // True while something plays whose position the knob follows.
    virtual bool positionCanChange() const = 0;
    virtual bool isPlaying() const = 0;
    // The tick: tells the player where the knob goes (and whatever else it shows).
    virtual void updatePosition() = 0;
    // The knob is moved by hand to `step` of Player::kPositionSteps, and let go there.
    virtual void dragPosition(int32_t step) = 0;
    virtual void releasePosition(int32_t step) = 0;
};
