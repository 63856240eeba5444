#pragma once
// The main window: its layout, compact size and keys, and the views of the player. Every
// control sends the player's commands and shows what the player's signals say; the
// behaviour behind them lives in the player and the desktop pieces. Each control has the
// object name of its member (soundList, volumeSlider, ...), which tests look it up by.

#include "soundlist/SoundScan.h"
#include "ui/StartOptions.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CdButtonBar;
class CdWindow;
class FolderFollow;
class KnobSlider;
class LoadingGauge;
class Player;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class SoundListDelegate;
struct InfoPanelTexts;

namespace desktop {
class SoundDragDrop;
class StartFile;
struct SoundTarget;
}
namespace mpris {
class MediaControls;
}

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(const StartOptions& options);
    ~MainWindow() override;

    // The window's outer size is its client size plus a fixed frame.
    static constexpr int kFrameWidth = 6;
    static constexpr int kFrameHeight = 25;
    int outerWidth() const { return width() + kFrameWidth; }
    int outerHeight() const { return height() + kFrameHeight; }

    void toggleCompact();
    // The character-key preview: acts on Space, Enter and Esc, never consumes the key.
    void previewKey(int key);

    // Before the window exists: the sound device's set-up, and for a MIDI file given to play
    // its SoundFont's, start in the background, so that a sound given at start does not wait
    // for the window's construction.
    static void openSoundDeviceAhead(const StartOptions& options);
    // Entry sequence steps after the window exists.
    void openSoundDevice();
    void updateInfoPanel();

    Player& player() const { return *m_player; }
    CdWindow* cdWindow() const { return m_cdWindow; } // in CD mode, once its disc opened
    FolderFollow* folderFollow() const { return m_folderFollow; } // not in CD mode
    desktop::SoundDragDrop* soundDragDrop() const { return m_dragDrop; } // not in CD mode
    mpris::MediaControls* mediaControls() const { return m_mediaControls; }

public slots:
    // Plays the list's current row, as a click on it does.
    void playClickedRow();
    void showAbout();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void connectControls();
    void showPlayer();
    void setUp();
    void setUpCdMode();
    void toggleFileCompact(); // the compact form of the file player
    void placeWindow(QPoint stored);
    void startDesktopPieces();
    void shutDown();
    // Runs a handler; an exception that escapes it is shown in the standard error box. Then
    // the player follows its position, since every handler can start or stop a sound.
    void guarded(const std::function<void()>& handler);
    void showInfoPanel(const InfoPanelTexts& texts);
    void showLoadError(const QString& text);
    void listAndPlay(const desktop::SoundTarget& target); // a drop: its folder, and its file
    bool openFile(const std::string& path, QString& error); // the media controls' OpenUri
    void selectAndPlay(int row);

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
    QPixmap midiIcon; // the MIDI symbol, red masked out

    StartOptions m_options; // baseDir: the folder listed now
    SoundEntries m_soundEntries;
    QImage m_wallBitmap;
    QImage m_wallSelectedBitmap;
    int m_rowSelectedAtPress = -1; // the list's selected row as a left press reaches it
    bool m_destroyed = false;
    bool m_reducedAtStart = false; // the compact setting as read, which CD mode writes back
    QPoint m_storedPosition; // WindowX and WindowY as read, outer top-left in screen pixels

    Player* m_player = nullptr; // a child: destroyed with the window, after shutDown
    std::unique_ptr<desktop::StartFile> m_startFile;
    SoundListDelegate* m_delegate = nullptr;
    CdWindow* m_cdWindow = nullptr;
    FolderFollow* m_folderFollow = nullptr;
    desktop::SoundDragDrop* m_dragDrop = nullptr;
    mpris::MediaControls* m_mediaControls = nullptr;
};

// The standard error box: the message followed by ".", title "Sonavo", one OK button.
void showErrorBox(const QString& message);
