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
class TRedGauge;
class TTrackSlider;

// The window's controls the controller reads and writes; all must be set.
struct WaveControls {
    QListWidget* ListBox1 = nullptr;
    TTrackSlider* TrackBar1 = nullptr; // pan, -10000..10000
    TTrackSlider* TrackBar2 = nullptr; // frequency, 100..100000, inverted
    TTrackSlider* TrackBar3 = nullptr; // volume, -5000..0, inverted
    TTrackSlider* PosBar = nullptr; // position, 0..1000
    QCheckBox* Loop = nullptr;
    QGroupBox* GroupBox1 = nullptr; // the frequency box, its caption shows the rate
    QPushButton* Button1 = nullptr; // "Defaults"
    QGroupBox* LoadingBox = nullptr;
    TRedGauge* LoadingGauge = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
};

class PlaybackController {
public:
    // errorDialog shows a load failure's text in its stored form ("\r" for a line break).
    PlaybackController(SharedState& state, SoundOutput& output, MidiPlayback& midi,
        WaveControls controls, std::function<void(const QString&)> errorDialog);

    // CD mode's branches of the position timer and of the position slider's release.
    void setCdHandlers(std::function<void()> updatePosition, std::function<void()> seek);

    void PlaySelected();
    void BitBtn1Click();
    void LoopClick();
    void TrackBar1Change(); // pan
    void TrackBar3Change(); // volume
    void TrackBar2Change(); // frequency
    void Button1Click(); // Defaults
    void UpdateDefaultsButton();
    void SetFrequencySlider(int64_t Rate);
    void ResetFrequency();
    void UpdatePosBar(); // every 50 ms
    void PosBarChange();
    void PosBarRelease();
    void UpdateInfoPanel();

    static constexpr int kVolumeDefault = -5000; // TrackBar3's position at full volume

    static inline const QString kCannotOpenText
        = QStringLiteral("Couldn't open the file.\rThe file may not exist.");
    static inline const QString kCorruptText
        = QStringLiteral("Couldn't decode the WAV data.\rThe file format seems to be corrupted.");

private:
    // Shows a long WAV load in the loading box and its gauge.
    LoadProgress loadProgress() const;
    // PosBar's scale: Min + Max + 1 (1001).
    int64_t posScale() const;

    SharedState& m_state;
    SoundOutput& m_output;
    MidiPlayback& m_midi;
    WaveControls m_c;
    std::function<void(const QString&)> m_errorDialog;
    std::function<void()> m_cdUpdatePosition;
    std::function<void()> m_cdSeek;
};
