#pragma once
// The playback controller: the main window's handlers that turn list clicks, the stop
// button, the loop box and the sliders into playback. The window connects its controls'
// signals to these methods and shows the exceptions they let pass. Main thread only.

#include "state/SharedState.h"

#include <QString>

#include <functional>

struct LoadProgress;
class MidiPlayback;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class SoundOutput;
class LoadingGauge;
class KnobSlider;

// The window's controls the controller reads and writes; all must be set.
struct WaveControls {
    QListWidget* soundList = nullptr;
    KnobSlider* panSlider = nullptr; // pan, -10000..10000
    KnobSlider* rateSlider = nullptr; // frequency, 100..100000, inverted
    KnobSlider* volumeSlider = nullptr; // volume, -5000..0, inverted
    KnobSlider* positionSlider = nullptr; // position, 0..1000
    QCheckBox* loopBox = nullptr;
    QGroupBox* rateBox = nullptr; // the frequency box, its caption shows the rate
    QPushButton* defaultsButton = nullptr; // "Defaults"
    QGroupBox* loadingBox = nullptr;
    LoadingGauge* loadingGauge = nullptr;
    QLabel* infoTitle = nullptr;
    QLabel* infoText = nullptr;
};

class PlaybackController {
public:
    // errorDialog shows a load failure's text as stored ("\r" for a line break).
    PlaybackController(SharedState& state, SoundOutput& output, MidiPlayback& midi,
        WaveControls controls, std::function<void(const QString&)> errorDialog);

    // CD mode's branches of the position timer and of the position slider's release.
    void setCdHandlers(std::function<void()> updatePosition, std::function<void()> seek);

    void playSelected();
    void stop();
    void setLooping();
    void panChanged(); // pan
    void volumeChanged(); // volume
    void rateChanged(); // frequency
    void resetVolumeAndRate(); // Defaults
    void updateDefaultsButton();
    void setFrequencySlider(int64_t rate);
    void resetFrequency();
    void updatePosition(); // every 50 ms while positionCanChange()
    // True while something plays whose position the knob follows (and always in CD mode).
    bool positionCanChange() const;
    void positionDragged();
    void positionReleased();
    void updateInfoPanel();

    static constexpr int kVolumeDefault = -5000; // volumeSlider's position at full volume

    static inline const QString kCannotOpenText
        = QStringLiteral("Couldn't open the file.\rThe file may not exist.");
    static inline const QString kCorruptText
        = QStringLiteral("Couldn't decode the WAV data.\rThe file format seems to be corrupted.");

private:
    // Shows a long WAV load in the loading box and its gauge.
    LoadProgress loadProgress() const;
    // positionSlider's scale: minimum + maximum + 1 (1001).
    int64_t posScale() const;

    SharedState& m_state;
    SoundOutput& m_output;
    MidiPlayback& m_midi;
    WaveControls m_c;
    std::function<void(const QString&)> m_errorDialog;
    std::function<void()> m_cdUpdatePosition;
    std::function<void()> m_cdSeek;
};
