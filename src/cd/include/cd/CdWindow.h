#pragma once
// The main window as an audio-CD player: the set-up that turns the window into one (its
// size, the 50 track buttons, the Random button and the button bar), and the display of what
// the CD playback tells. The window owns the controls; the playback owns what plays.

#include "cd/CdButtonBar.h"

#include <QObject>

#include <array>
#include <functional>
#include <vector>

class CdPlayback;
class KnobSlider;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QToolButton;

// The window's controls the CD window uses.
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

class CdWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int kTrackButtons = 50;
    // The CD window's client size: 253 x 250 outside, less the window's frame.
    static constexpr int kClientWidth = 247;
    static constexpr int kClientHeight = 225;

    // Runs a handler and shows what it throws, as the window does for its own handlers.
    using Guard = std::function<void(const std::function<void()>&)>;

    // Turns the window into the CD player of `playback`, which has opened its disc.
    CdWindow(const CdWindowControls& controls, CdPlayback& playback, Guard guard);

    // Button k (1..50), else null.
    QToolButton* trackButton(int k) const;

private:
    const CdWindowControls m_controls;
    CdPlayback& m_playback;
    const Guard m_guard;
    std::array<QToolButton*, kTrackButtons> m_trackButtons {};
    QButtonGroup* m_trackGroup = nullptr;
};
