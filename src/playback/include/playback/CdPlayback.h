#pragma once
// The player as an audio-CD player: the tick that brings the display in line with the drive,
// and the actions of the track buttons, the Random button, the button bar and the position
// knob. What the window shows of it comes from its signals. UI thread only.

#include "playback/Playback.h"
#include "platform/cdaudio/CdPlayer.h"

#include <QObject>
#include <QRandomGenerator>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class Player;

// The CD button bar's buttons; the numbers are the ones a handler compares.
enum class CdButton : int {
    Play = 0,
    Pause = 1,
    Stop = 2,
    Next = 3,
    Prev = 4,
    Eject = 8,
};

// The decimal text of value + 1000000000, its last `width` characters: `value` with leading
// zeros for 0 <= value < 10^width, only its last `width` digits above.
QString zeroPadded(int32_t value, int32_t width);

class CdPlayback : public QObject, public Playback {
    Q_OBJECT
public:
    static constexpr int kTrackButtons = 50;

    // `cdPlayer` null: one on the output engine's device.
    CdPlayback(Player& player, std::unique_ptr<cdaudio::CdPlayer> cdPlayer = nullptr);
    ~CdPlayback() override;

    // Opens `device` (the default drive when empty) or `disc`. Throws the CD player's error
    // when it cannot open.
    void open(const std::string& device);
    void open(std::unique_ptr<cdaudio::Disc> disc);
    cdaudio::CdPlayer& cdPlayer() { return *m_cdPlayer; }
    // Where the disc is; track 0 while no disc can be read or the player never opened.
    cdaudio::CdPlace place() const;

    void playTrack(int track); // a track button's number
    void playRandomTrack();
    // A click on the button bar: its action, the Stop button's being "back to the track's
    // start".
    void buttonClicked(CdButton button);
    // Media controls: resume a pause or play, and pause while playing.
    void play();
    void pause();

    // Playback
    void stop() override; // throws when the player never opened
    bool positionCanChange() const override { return true; }
    bool isPlaying() const override;
    void updatePosition() override;
    void dragPosition(int32_t) override { }
    void releasePosition(int32_t step) override;

signals:
    // The buttons of tracks 1..count take clicks, the others not.
    void trackCountChanged(int count);
    // The window's caption and the position box's title.
    void captionChanged(const QString& windowTitle, const QString& positionTitle);
    // The track that plays changed: its button goes down. A track without a button (0, or
    // past the last) asks for `previous` to be let up, which the exclusive group refuses.
    void downTrackChanged(int track, int previous);

private:
    void pollCdStatus();
    void updateCdCaption();

    Player& m_player;
    std::unique_ptr<cdaudio::CdPlayer> m_cdPlayer;
    QRandomGenerator m_random; // seeded from the clock

    // Polling state, with the values it starts from.
    int32_t m_track = 0; // current track, from 1
    // Track whose button the tick last put down; kNoTrack makes the next tick put one down.
    int32_t m_downTrack = 0;
    int32_t m_trackCount = kNoTrack; // count last told; differs from any real one
    bool m_positionValid = false; // the drive was stopped, playing or paused
    bool m_noDisc = true; // the drive was not ready or its door open
    uint32_t m_tmsf = 0; // last position read as track, minutes, seconds, frames
    int32_t m_trackOffset = 0; // milliseconds from the current track's start
    int64_t m_trackLength = 0; // milliseconds of the current track
    int64_t m_trackStart = 0; // milliseconds from the disc's start to the current track

    static constexpr int32_t kNoTrack = 0x7FFFFFFF;
};
