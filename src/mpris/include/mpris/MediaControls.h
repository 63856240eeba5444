#pragma once
// The player on the desktop's media controls: media keys, media widgets and playerctl reach
// the Player's commands through the session bus, and the bus hears of every change the
// Player signals. In CD mode the disc's tracks stand for the list's rows. UI thread only.

#include "mpris/PlayerControl.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class Player;
class QListWidget;

namespace mpris {

class MprisService;

class MediaControls : public QObject, public PlayerControl {
    Q_OBJECT
public:
    struct Window {
        QListWidget* list = nullptr; // the rows; null in CD mode
        std::function<void(int row)> selectAndPlay; // as a click on the row does
        // Lists a sound file's folder and plays the file, as the command line does; false
        // with the reason when it cannot.
        std::function<bool(const std::string& path, QString& error)> openFile;
        // Runs a request as the window runs its handlers (error box, position follow).
        std::function<void(const std::function<void()>&)> guard;
        std::function<void()> raise;
        std::function<void()> quit;
    };

    MediaControls(Player& player, Window window, QObject* parent = nullptr);
    ~MediaControls() override;

    // Joins the session bus when the session has one. False when it could not.
    bool start();
    void leaveBus();
    // The rows changed: tells the bus what that changed.
    void refresh();

    // PlayerControl
    MediaState mediaState() const override;
    qint64 positionUs() const override;
    void play() override;
    void pause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void setPositionUs(qint64 position) override;
    void setVolume(double volume) override;
    void setLooping(bool looping) override;
    bool openUri(const QString& uri, QString& error) override;
    void raise() override { m_window.raise(); }
    void quit() override { m_window.quit(); }

private:
    MediaState listState() const;
    MediaState cdState() const;
    int describedRow() const; // the loaded row, else the selected one; -1 none
    int neighbourRow(int from, int step) const; // next row with a file; -1 none
    void selectAndPlay(int row);

    Player& m_player;
    Window m_window;
    std::unique_ptr<MprisService> m_mpris;
    bool m_seeking = false; // a seek the bus asked for is under way
};

} // namespace mpris
