#pragma once
// The main window: its layout, compact form, keys, and the wiring of every subsystem's
// handlers. The behaviour behind the handlers lives with the subsystems.

#include "state/SharedState.h"
#include "soundlist/SoundList.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;
class TRedGauge;
class TTrackSlider;
class LayerChannel;
class MidiPlayback;
class PlaybackController;
class SoundListDelegate;
class SoundOutput;

// What start-up hands the window: the arguments after the program name.
struct FormArguments {
    std::vector<std::string> args;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const FormArguments& arguments);
    ~TForm1() override;

    // The window's outer size is its client size plus a fixed frame.
    static constexpr int kFrameWidth = 6;
    static constexpr int kFrameHeight = 25;
    int outerWidth() const { return width() + kFrameWidth; }
    int outerHeight() const { return height() + kFrameHeight; }

    void ToggleCompact();
    // The character-key preview: acts on Space, Enter and Esc, never consumes the key.
    void FormKeyPress(int key);

    // Entry sequence steps after the window exists.
    void OpenSoundDevice();
    void UpdateInfoPanel();

    SharedState& state() { return m_state; }
    const SoundItemsCollection& soundItems() const { return SoundItems; }
    PlaybackController* controller() const { return m_controller.get(); }

    // Designed controls, named as the form names them.
    QFrame* Bevel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QFrame* Bevel3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* Image1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    TTrackSlider* TrackBar3 = nullptr;
    TTrackSlider* TrackBar1 = nullptr;
    QCheckBox* Loop = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    TTrackSlider* TrackBar2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    TTrackSlider* PosBar = nullptr;
    QGroupBox* LoadingBox = nullptr;
    TRedGauge* LoadingGauge = nullptr;
    QGroupBox* CDBox = nullptr;
    QLabel* CDIcon = nullptr;
    QFrame* Shape1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QWidget* MediaPlayer1 = nullptr;
    QTimer* Timer1 = nullptr;
    QPixmap FileIcon; // the MIDI symbol, red masked out

public slots:
    void Image1DblClick();
    void ListBox1Click();
    void BitBtn2Click();
    void UpdatePosBar();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void FormCreate(const FormArguments& arguments);
    void FormDestroy();
    // Runs a handler; an exception that escapes it is shown in the standard error box.
    void guarded(const std::function<void()>& handler);

    SharedState m_state;
    SoundItemsCollection SoundItems;
    QImage WallBitmap;
    QImage WallSelBitmap;
    bool m_sorted = false;
    bool m_rowChangedByPress = false;
    bool m_destroyed = false;

    std::unique_ptr<SoundOutput> m_output;
    std::unique_ptr<LayerChannel> m_channel; // outlives m_midi, which sends through it
    std::unique_ptr<MidiPlayback> m_midi;
    std::unique_ptr<PlaybackController> m_controller;
    SoundListDelegate* m_delegate = nullptr;
};

// The standard error box: the message followed by ".", title "Sonavo", one OK button.
void ShowErrorBox(const QString& message);
