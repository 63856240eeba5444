#pragma once
// What the desktop's media controls see of the player and may ask of it. The main window
// implements it; MprisService puts it on the session bus.

#include <QString>
#include <QtGlobal>

namespace mpris {

enum class PlaybackStatus { Stopped, Playing, Paused };

// The player as the media controls show it.
struct MediaState {
    PlaybackStatus status = PlaybackStatus::Stopped;
    int track = -1; // the row (in CD mode the track number) described below; -1 none
    QString title; // the name the list shows
    QString url; // file URL of the sound; empty for a CD track
    qint64 lengthUs = -1; // microseconds; -1 when not known
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    bool canGoNext = false;
    bool canGoPrevious = false;
    double volume = 1.0; // linear amplitude 0..1
    bool looping = false; // the sound plays again from its start at its end
    bool canLoop = false; // looping can be switched

    friend bool operator==(const MediaState&, const MediaState&) = default;
};

// Requests come on the UI thread, only when the matching can* flag is set.
class PlayerControl {
public:
    virtual ~PlayerControl() = default;

    virtual MediaState mediaState() const = 0;
    virtual qint64 positionUs() const = 0; // of the sound playing or loaded

    virtual void play() = 0; // the selected row, or resume after a pause
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0; // select and play the next row
    virtual void previous() = 0;
    virtual void setPositionUs(qint64 position) = 0; // 0..lengthUs, as the position slider
    virtual void setVolume(double volume) = 0; // linear amplitude 0..1
    virtual void setLooping(bool looping) = 0; // only when canLoop
    // Lists and plays a sound file as the command line does; false with the reason when the
    // URI names nothing it can play.
    virtual bool openUri(const QString& uri, QString& error) = 0;
    virtual void raise() = 0; // bring the window to the front
    virtual void quit() = 0; // close the window, as Esc does
};

} // namespace mpris
