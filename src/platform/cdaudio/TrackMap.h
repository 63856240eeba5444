#pragma once
// Places on a disc: frames counted from its start (44100 a second), the tracks they lie in,
// and the time values the player reads and writes for them.

#include "platform/cdaudio/CdPlayer.h"
#include "platform/cdaudio/Disc.h"

#include <cstdint>

namespace cdaudio {

class TrackMap {
public:
    explicit TrackMap(const Toc& toc) // kept by reference
        : m_toc(toc)
    {
    }

    int tracks() const { return int(m_toc.tracks.size()); }
    // The track `frame` lies in; 1 before the first track.
    int trackAt(int64_t frame) const;
    int64_t trackStart(int track) const; // 1..tracks()
    // Just after the last audio track: where playing to the end of the disc stops.
    int64_t audioEnd() const;
    // `from`, or the start of the next audio track when it lies in a data track; -1 when no
    // audio follows.
    int64_t firstAudioFrame(int64_t from) const;

    // -1 when `value` names no place on the disc (a track it does not have, a time past it).
    int64_t frameOf(uint32_t value, TimeFormat format) const;
    uint32_t valueOf(int64_t frame, TimeFormat format) const;
    // Milliseconds, or minutes, seconds and frames in bytes 0 to 2 (no track byte).
    uint32_t lengthOf(int track, TimeFormat format) const;

private:
    const Toc& m_toc;
};

} // namespace cdaudio
