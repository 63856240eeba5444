#pragma once
// The audio-CD player: the members the CD window relies on, over a Disc read on a reader
// thread into a ring that the output engine mixes as one more source. Every member is for
// the UI thread only and answers from state the reader keeps, so none waits for the drive.

#include "platform/cdaudio/Disc.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace cdaudio {

// The drive's mode; the values are the ones the window compares.
enum class Mode : int {
    NotReady = 0,
    Stopped = 1,
    Playing = 2,
    Paused = 5,
    Open = 6, // door open
};

// The unit of every position and length read or written.
enum class TimeFormat : int {
    Milliseconds = 0, // from the start of the disc
    Tmsf = 10, // byte 0 track, 1 minutes, 2 seconds, 3 frames (1/75 s), inside that track
};

constexpr uint32_t makeTmsf(int track, int minutes, int seconds, int frames)
{
    return uint32_t(track & 0xFF) | uint32_t(minutes & 0xFF) << 8 | uint32_t(seconds & 0xFF) << 16
        | uint32_t(frames & 0xFF) << 24;
}
constexpr int tmsfTrack(uint32_t t) { return int(t & 0xFF); }
constexpr int tmsfMinutes(uint32_t t) { return int(t >> 8 & 0xFF); }
constexpr int tmsfSeconds(uint32_t t) { return int(t >> 16 & 0xFF); }
constexpr int tmsfFrames(uint32_t t) { return int(t >> 24 & 0xFF); }

// A failure the window shows in its error box: an unopened player, or an open that failed.
class CdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the player stands, in milliseconds whatever the time format. Track 0 and zeros when no
// disc can be read (no disc, the door open).
struct CdPlace {
    Mode mode = Mode::NotReady;
    int track = 0; // 1-based, the track the position lies in
    int tracks = 0;
    int64_t trackStartMs = 0; // from the start of the disc
    int64_t trackLengthMs = 0;
    int64_t positionInTrackMs = 0; // 0 before the track's start
    int64_t positionOnDiscMs = 0;
    uint32_t tmsf = 0; // the position as track, minutes, seconds and frames within the track
};

class CdPlayerInternals;

class CdPlayer {
public:
    enum class Output {
        Device, // open the output engine's device and play through it
        Manual, // only attach to the engine; the caller drives its render() (tests, benchmarks)
    };

    // `manualRate` is the rate Manual output is rendered at; 0 takes the engine's.
    explicit CdPlayer(Output output = Output::Device, int manualRate = 0);
    ~CdPlayer(); // closes
    CdPlayer(const CdPlayer&) = delete;
    CdPlayer& operator=(const CdPlayer&) = delete;

    // Opens the default drive (empty), a device node or a disc image; the time format becomes
    // TMSF and the position the start of track 1. Throws CdError when there is no drive or
    // the disc image cannot be read.
    void open(const std::string& device);
    void open(std::unique_ptr<Disc> disc);
    bool isOpen() const;
    void close();

    // Everything below throws CdError("No MCI device open") while the player is not open.
    // Queries answer 0 while no disc can be read.
    Mode mode() const;
    int tracks() const;
    TimeFormat timeFormat() const;
    void setTimeFormat(TimeFormat format);
    uint32_t position() const;
    // Mode, track and position in one read.
    CdPlace place() const;
    // Seeks there and stands still.
    void setPosition(uint32_t position);
    // Start and length of `track` (1-based); 0 for a track the disc does not have.
    uint32_t trackPosition(int track) const;
    uint32_t trackLength(int track) const;
    // Where the next play() starts.
    void setStartPos(uint32_t position);
    // Plays to the end of the disc: from the start position when one was set since the last
    // play, else from the current position, from the disc's start once at its end. False
    // when nothing could be played (no disc, a start outside it, only data after it).
    bool play();
    void stop();
    void pause(); // while playing
    void resume(); // while paused
    // To the next track's start (the last track stays) or, within the first second of a
    // track after the first, to the previous track's; playing goes on if it was playing.
    void next();
    void previous();
    // Opens the tray; on an image, or with the door already open, this only changes the mode
    // (a second eject closes the door again).
    void eject();

    // Diagnostics: periods the engine found the ring empty while playing (after a request's
    // first sound; before it the reader is still filling), sectors waiting, and whether the
    // reader has done all it can for now: the rest of the current play request is in the
    // ring, or the ring was full of it and still holds a period's worth, or it waits for the
    // engine's next period to drop the sectors of an older request.
    uint64_t underruns() const;
    int bufferedSectors() const;
    bool readAhead() const;

private:
    void requireOpen() const;
    void syncDisc() const;
    bool discReady() const;
    int64_t currentFrame() const; // from the disc's start, 44100 a second
    // Playing on from there when playing, else stopped there.
    void goToTrackStart(int track);
    // A new request for the reader and the engine; queries make one after a disc change.
    void request(int64_t fromFrame, bool playing) const;

    const Output m_output;
    const int m_manualRate;
    std::unique_ptr<CdPlayerInternals>
        m_state; // what the reader thread and the engine share with us
};

} // namespace cdaudio
