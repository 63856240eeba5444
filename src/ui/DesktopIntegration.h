#pragma once
// The main window's part in the desktop: a sound file given on the command line, the folder
// watch, rows dragged out, folders and files dropped in, and the media controls on the
// session bus. The window creates one and forwards two moments to it.

#include "cd/CdMediaControl.h"
#include "desktop/SoundTarget.h"
#include "folderwatch/FolderWatcher.h"
#include "mpris/PlayerControl.h"

#include <QObject>

#include <memory>
#include <string>

class MainWindow;
struct SharedState;

namespace mpris {
class MprisService;
}

class DesktopIntegration : public QObject, public mpris::PlayerControl {
    Q_OBJECT
public:
    explicit DesktopIntegration(MainWindow& window);
    ~DesktopIntegration() override;

    // Before the first fill: a folder argument that names a sound file lists the file's
    // folder instead (baseDir changes), and the file is remembered to be played.
    void takeStartFile(SharedState& state);
    // After the first fill: selects and, once the event loop runs (the sound output is open
    // by then), plays the start file; starts the watch, the drag, the drop and the bus.
    void listed();
    // Every position tick: tells the bus what changed.
    void tick();
    // Leaves the bus and stops watching, before the window takes its parts down.
    void shutDown();

    // mpris::PlayerControl
    mpris::PlayerState playerState() const override;
    qint64 positionUs() const override;
    void play() override;
    void pause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void setPositionUs(qint64 position) override;
    void setVolume(double volume) override;
    void raise() override;
    void quit() override;

private:
    void folderChanged();
    void listAndPlay(const desktop::SoundTarget& target); // a drop: its folder, and its file
    void selectAndPlay(int row);
    int rowOfPath(const std::string& path) const;
    int describedRow() const; // the loaded row, else the selected one; -1 none
    int neighbourRow(int from, int step) const; // next row with a file; -1 none
    void watch();

    MainWindow& m_window;
    std::string m_startFile; // to select and play once listed; empty when none
    FolderWatcher m_watcher;
    CdMediaControl m_cdControl; // what the media controls see in CD mode
    std::unique_ptr<mpris::MprisService> m_mpris;
    // A pause through the media controls: which row, and where MIDI was (ms). Dropped as soon
    // as anything else plays or the row changes.
    mutable bool m_paused = false;
    mutable int m_pausedRow = -1;
    int32_t m_pausedMidiMs = 0;
};
