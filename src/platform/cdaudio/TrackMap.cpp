/*
 * Converts between frames on the disc, track numbers and packed time values, all from the Toc held
 * by reference, which must outlive the map. Track starts are kept in sectors and scaled to frames
 * here; divisions round down. frameOf turns a value into a frame and valueOf goes the other way,
 * through trackAt and trackStart. Track numbers count from 1, and trackStart and lengthOf index
 * with them unchecked, so callers must pass a valid one, as frameOf does after its own test.
 */
#include "TrackMap.h"

#include <algorithm>

namespace cdaudio {

namespace {

    constexpr int64_t kFramesPerMinute = int64_t(60) * kSampleRate;

    int64_t sectorFrame(int64_t lba) { return lba * kFramesPerSector; }

} // namespace

int TrackMap::trackAt(int64_t frame) const
{
    const int64_t lba = frame / kFramesPerSector;
    int track = 1;
    for (std::size_t i = 0; i < m_toc.tracks.size(); ++i) {
        // The last track that has started wins, so a frame past the end still gives the last
        // track.
        if (m_toc.tracks[i].startLba <= lba)
            track = int(i) + 1;
    }
    return track;
}

int64_t TrackMap::trackStart(int track) const
{
    return sectorFrame(m_toc.tracks[std::size_t(track - 1)].startLba);
}

int64_t TrackMap::audioEnd() const
{
    for (auto t = m_toc.tracks.rbegin(); t != m_toc.tracks.rend(); ++t) {
        if (t->audio)
            return sectorFrame(int64_t(t->startLba) + t->sectors);
    }
    return 0;
}

int64_t TrackMap::firstAudioFrame(int64_t from) const
{
    const int64_t lba = from / kFramesPerSector;
    for (const TrackInfo& t : m_toc.tracks) {
        // Passes over data tracks and those ending at or before `from`. The next one either holds
        // `from` or starts after it.
        if (!t.audio || lba >= int64_t(t.startLba) + t.sectors)
            continue;
        return lba >= t.startLba ? from : sectorFrame(t.startLba);
    }
    return -1;
}

int64_t TrackMap::frameOf(uint32_t value, TimeFormat format) const
{
    const int64_t leadout = sectorFrame(m_toc.leadoutLba);
    if (format == TimeFormat::Milliseconds) {
        // 2000 ms is frame 88200. The lead-out itself is still accepted.
        const int64_t frame = int64_t(value) * kSampleRate / 1000;
        return frame <= leadout ? frame : -1;
    }
    const int track = tmsfTrack(value);
    if (track < 1 || track > tracks())
        return -1;
    const int64_t sectors
        = (int64_t(tmsfMinutes(value)) * 60 + tmsfSeconds(value)) * kSectorsPerSecond
        + tmsfFrames(value);
    // May run on into later tracks, but is held at the lead-out.
    return std::min(trackStart(track) + sectors * kFramesPerSector, leadout);
}

uint32_t TrackMap::valueOf(int64_t frame, TimeFormat format) const
{
    if (format == TimeFormat::Milliseconds)
        return uint32_t(frame * 1000 / kSampleRate);
    const int track = trackAt(frame);
    // Before track 1 starts the difference is negative, so it counts as 0.
    const int64_t inTrack = std::max<int64_t>(0, frame - trackStart(track));
    const int64_t sectors = inTrack / kFramesPerSector;
    // 100000 frames into a track is 0 minutes, 2 seconds and frame 20 (sector 170 % 75). Minutes
    // stop at 255 to fit a byte.
    return makeTmsf(track, int(std::min<int64_t>(inTrack / kFramesPerMinute, 255)),
        int(inTrack / kSampleRate % 60), int(sectors % kSectorsPerSecond));
}

uint32_t TrackMap::lengthOf(int track, TimeFormat format) const
{
    const int64_t sectors = m_toc.tracks[std::size_t(track - 1)].sectors;
    if (format == TimeFormat::Milliseconds)
        return uint32_t(sectors * 1000 / kSectorsPerSecond);
    const int64_t seconds = sectors / kSectorsPerSecond;
    // 15010 sectors are 200 seconds and 10 frames: bytes 3, 20 and 10.
    return uint32_t(std::min<int64_t>(seconds / 60, 255)) | uint32_t(seconds % 60) << 8
        | uint32_t(sectors % kSectorsPerSecond) << 16;
}

} // namespace cdaudio
