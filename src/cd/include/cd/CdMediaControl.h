#pragma once
// The desktop's media controls in CD mode: the disc's tracks stand for the list's rows.

#include "cd/CdMode.h"
#include "mpris/PlayerControl.h"

#include <functional>

class KnobSlider;

class CdMediaControl : public mpris::PlayerControl {
public:
    // cdMode gives the window's CD mode, null until it is set up; guard runs a request as the
    // window runs its handlers; raise and quit act on the window.
    CdMediaControl(std::function<CdMode*()> cdMode, KnobSlider* positionSlider,
        CdMode::Guard guard, std::function<void()> raise, std::function<void()> quit);

    mpris::PlayerState playerState() const override;
    qint64 positionUs() const override;
    void play() override;
    void pause() override;
    void stop() override;
    void next() override; // plays the next track, as its button does
    void previous() override;
    void setPositionUs(qint64 position) override; // as the position slider does
    void setVolume(double) override { } // the CD plays at the output's level
    void raise() override { m_raise(); }
    void quit() override { m_quit(); }

private:
    // Where the disc is; track 0 while no disc can be read or the player never opened.
    struct Place {
        int track = 0; // 1-based
        int tracks = 0;
        int mode = 0; // cdaudio::Mode
        qint64 offsetMs = 0; // into the track
        qint64 lengthMs = 0; // of the track
    };
    Place place() const;

    std::function<CdMode*()> m_cdMode;
    KnobSlider* m_positionSlider;
    CdMode::Guard m_guard;
    std::function<void()> m_raise;
    std::function<void()> m_quit;
};
