#pragma once
// The main window as an audio-CD player: the set-up that turns the window into one, the 50 ms
// poll that brings the display in line with the drive, and the handlers of the track buttons,
// the Random button, the button bar and the position slider's release. UI thread only.

#include "cd/CdButtonBar.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QRandomGenerator;
class QToolButton;
class KnobSlider;
struct SharedState;

namespace cdaudio {
class CdPlayer;
class Disc;
}

// The window's controls the CD mode uses; the window owns them.
struct CdWindowControls {
    QWidget* window = nullptr;
    std::vector<QWidget*> fileControls; // hidden by the set-up, in this order
    QGroupBox* positionBox = nullptr;
    KnobSlider* positionSlider = nullptr;
    QGroupBox* trackBox = nullptr;
    QLabel* cdIcon = nullptr;
    QToolButton* randomButton = nullptr;
    CdButtonBar* buttonBar = nullptr;
};

// The decimal text of value + 1000000000, its last `width` characters: `value` with leading
// zeros for 0 <= value < 10^width, only its last `width` digits above.
QString zeroPadded(int32_t value, int32_t width);

class CdMode : public QObject {
    Q_OBJECT
public:
    static constexpr int kTrackButtons = 50;
    // The CD window's client size: 253 x 250 outside, less the window's frame.
    static constexpr int kClientWidth = 247;
    static constexpr int kClientHeight = 225;

    // Runs a handler and shows what it throws, as the window does for its own handlers.
    using Guard = std::function<void(const std::function<void()>&)>;

    // A player on the output engine's device.
    CdMode(SharedState& state, const CdWindowControls& controls, QRandomGenerator& random,
        Guard guard);
    // A player of the caller's (tests render the engine themselves).
    CdMode(SharedState& state, const CdWindowControls& controls, QRandomGenerator& random,
        Guard guard, std::unique_ptr<cdaudio::CdPlayer> player);
    ~CdMode() override;

    // The set-up: opens `device` (the default drive when empty) and turns the window into the
    // CD player. Throws the player's error when it cannot open; nothing else changes then.
    void setUp(const std::string& device);
    void setUp(std::unique_ptr<cdaudio::Disc> disc);

    // The CD branches of the position timer and of the position slider's release.
    void updatePosition();
    void positionReleased();
    // Stops the disc; throws when the player never opened.
    void stop();

    void pollCdStatus();
    void updateCdCaption();
    void playTrack(int track); // the track button's number
    void playRandomTrack();
    void cdButtonClicked(CdButtonBar::Button button, bool& doDefault);

    cdaudio::CdPlayer& player() { return *m_player; }
    // Button k (1..50) after the set-up, else null.
    QToolButton* trackButton(int k) const;

private:
    void openAndSetUp(const std::function<void()>& open);
    void setUpWindow();

    SharedState& m_state;
    const CdWindowControls m_c;
    QRandomGenerator& m_random;
    const Guard m_guard;
    std::unique_ptr<cdaudio::CdPlayer> m_player;
    std::array<QToolButton*, kTrackButtons> m_trackButtons {}; // made by the set-up
    QButtonGroup* m_trackGroup = nullptr;

    // Polling state, with the values it starts from.
    int32_t m_track = 0; // current track, from 1
    // Track whose button the timer last put down; kNoTrack makes the next tick put one down.
    int32_t m_downTrack = 0;
    int32_t m_trackCount = kNoTrack; // count last applied to the buttons; differs from any real one
    bool m_positionValid = false; // the drive was stopped, playing or paused
    bool m_noDisc = true; // the drive was not ready or its door open
    uint32_t m_tmsf = 0; // last position read as track, minutes, seconds, frames
    int32_t m_trackOffset = 0; // milliseconds from the current track's start

    static constexpr int32_t kNoTrack = 0x7FFFFFFF;
};
