#pragma once
// The main window: its layout, compact size, keys, and the wiring of every subsystem's
// handlers. The behaviour behind the handlers lives with the subsystems.

#include "cd/CdButtonBar.h"
#include "soundlist/SoundScan.h"
#include "state/SharedState.h"

#include <QImage>
#include <QPixmap>
#include <QRandomGenerator>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CdMode;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;
class LoadingGauge;
class KnobSlider;
class LayerChannel;
class MidiPlayback;
class PlaybackController;
class DesktopIntegration;
class SoundListDelegate;
class SoundOutput;

// What start-up hands the window: the arguments after the program name.
struct WindowArguments {
    std::vector<std::string> args;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(const WindowArguments& arguments);
    ~MainWindow() override;

    // The window's outer size is its client size plus a fixed frame.
    static constexpr int kFrameWidth = 6;
    static constexpr int kFrameHeight = 25;
    int outerWidth() const { return width() + kFrameWidth; }
    int outerHeight() const { return height() + kFrameHeight; }

    void toggleCompact();
    // The character-key preview: acts on Space, Enter and Esc, never consumes the key.
    void previewKey(int key);

    // Entry sequence steps after the window exists.
    void openSoundDevice();
    void updateInfoPanel();

    SharedState& state() { return m_state; }
    PlaybackController* controller() const { return m_controller.get(); }
    CdMode* cdMode() const { return m_cd.get(); } // in CD mode only

    // The designed controls.
    QFrame* windowFrame = nullptr;
    QFrame* controlsFrame = nullptr;
    QFrame* infoFrame = nullptr;
    QLabel* infoTitle = nullptr;
    QLabel* infoText = nullptr;
    QWidget* backdrop = nullptr;
    QListWidget* soundList = nullptr;
    QGroupBox* volumeBox = nullptr;
    KnobSlider* volumeSlider = nullptr;
    KnobSlider* panSlider = nullptr;
    QCheckBox* loopBox = nullptr;
    QGroupBox* rateBox = nullptr;
    KnobSlider* rateSlider = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* defaultsButton = nullptr;
    QPushButton* aboutButton = nullptr;
    QGroupBox* positionBox = nullptr;
    KnobSlider* positionSlider = nullptr;
    QGroupBox* loadingBox = nullptr;
    LoadingGauge* loadingGauge = nullptr;
    QGroupBox* trackBox = nullptr;
    QLabel* cdIcon = nullptr;
    QFrame* randomShadow = nullptr;
    QToolButton* randomButton = nullptr;
    CdButtonBar* cdButtonBar = nullptr;
    QTimer* positionTimer = nullptr; // 50 ms, only while a position can change
    QPixmap midiIcon; // the MIDI symbol, red masked out

public slots:
    void playClickedRow();
    void showAbout();
    void updatePosition();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void setUp(const WindowArguments& arguments);
    void setUpCdMode();
    void shutDown();
    // Runs a handler; an exception that escapes it is shown in the standard error box.
    void guarded(const std::function<void()>& handler);
    // Runs the position tick only while a position can change.
    void followPosition();

    SharedState m_state;
    SoundEntries m_soundEntries;
    QImage m_wallBitmap;
    QImage m_wallSelectedBitmap;
    bool m_sorted = false;
    int m_rowSelectedAtPress = -1; // the list's selected row as a left press reaches it
    bool m_destroyed = false;

    std::unique_ptr<SoundOutput> m_output;
    std::unique_ptr<LayerChannel> m_channel; // outlives m_midi, which sends through it
    std::unique_ptr<MidiPlayback> m_midi;
    std::unique_ptr<PlaybackController> m_controller;
    std::unique_ptr<CdMode> m_cd;
    QRandomGenerator m_random; // seeded from the clock at start-up
    bool m_reducedAtStart = false; // the compact setting as read, which CD mode writes back
    QPoint m_storedPosition; // WindowX and WindowY as read, outer top-left in screen pixels
    SoundListDelegate* m_delegate = nullptr;
    // The desktop's side: start file, folder watch, drag and drop, media controls.
    friend class DesktopIntegration;
    DesktopIntegration* m_desktop = nullptr;
};

// The standard error box: the message followed by ".", title "Sonavo", one OK button.
void showErrorBox(const QString& message);
