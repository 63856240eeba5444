#include "platform/midi/MidiFile.h"

#include "MidiTrackReader.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace midi {

namespace {

    constexpr uint32_t kDefaultUsPerQuarter = 500000; // 120 beats per minute

    uint32_t be32(const uint8_t* p)
    {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
    uint32_t le32(const uint8_t* p)
    {
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    bool fail(std::string* error, const char* why)
    {
        if (error)
            *error = why;
        return false;
    }

    bool startsWith(std::span<const uint8_t> bytes, std::size_t at, const char (&tag)[5])
    {
        return bytes.size() >= at + 4 && std::equal(tag, tag + 4, bytes.begin() + at);
    }

} // namespace

// Reads a file in steps, each refusing it with a reason: the RMID wrapper, the header, the
// track chunks; then builds the tempo map, measures the length and merges the tracks.
class MidiFileParser {
public:
    explicit MidiFileParser(std::string* error)
        : m_error(error)
    {
    }

    std::optional<MidiFile> parse(std::span<const uint8_t> bytes)
    {
        std::size_t tracksAt = 0;
        if (!unwrapRmid(bytes) || !readHeader(bytes, tracksAt) || !readTracks(bytes, tracksAt))
            return std::nullopt;
        if (m_file.m_format == 2)
            placePatternsInTurn();
        buildTempoMap();
        if (!measureLength() || !mergeTracks())
            return std::nullopt;
        timeEvents();
        return std::move(m_file);
    }

private:
    // RIFF "RMID": the Standard MIDI File is the "data" chunk. Other bytes stay as they are.
    bool unwrapRmid(std::span<const uint8_t>& bytes)
    {
        if (!startsWith(bytes, 0, "RIFF") || !startsWith(bytes, 8, "RMID"))
            return true;
        const std::size_t size = bytes.size();
        std::size_t at = 12;
        while (size - at >= 8) {
            const uint32_t length = le32(bytes.data() + at + 4);
            if (startsWith(bytes, at, "data")) {
                bytes = bytes.subspan(at + 8, std::min<std::size_t>(length, size - at - 8));
                return true;
            }
            const uint64_t next = uint64_t(at) + 8 + length + (length & 1);
            if (next > size)
                break;
            at = std::size_t(next);
        }
        return fail(m_error, "an RMID file without a data chunk");
    }

    // The MThd chunk: format and time division. `tracksAt` is where the chunks after it start.
    bool readHeader(std::span<const uint8_t> bytes, std::size_t& tracksAt)
    {
        const uint8_t* p = bytes.data();
        if (bytes.size() < 14 || !startsWith(bytes, 0, "MThd"))
            return fail(m_error, "not a MIDI file");
        const uint32_t headerLength = be32(p + 4);
        if (headerLength < 6 || headerLength > bytes.size() - 8)
            return fail(m_error, "a damaged MIDI header");
        m_file.m_format = be16(p + 8);
        m_division = be16(p + 12);
        if (m_file.m_format > 2)
            return fail(m_error, "an unknown MIDI file format");
        if (m_division & 0x8000) {
            const int fps = -int8_t(m_division >> 8);
            const int ticksPerFrame = m_division & 0xFF;
            if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0)
                return fail(m_error, "a damaged time division");
            m_smpteUsPerTick = 1e6 / ((fps == 29 ? 29.97 : fps) * ticksPerFrame);
        } else if (m_division == 0) {
            return fail(m_error, "a time division of zero");
        }
        tracksAt = 8 + headerLength;
        return true;
    }

    // Every MTrk chunk from `at` on; chunks of other types are skipped, a cut chunk is the last.
    bool readTracks(std::span<const uint8_t> bytes, std::size_t at)
    {
        const std::size_t size = bytes.size();
        while (size - at >= 8) {
            const uint32_t length = be32(bytes.data() + at + 4);
            const std::size_t available = std::min<std::size_t>(length, size - at - 8);
            if (startsWith(bytes, at, "MTrk")) {
                RawTrack track;
                if (!readTrack(
                        bytes.subspan(at + 8, available), m_file.m_sysexData, track, m_error))
                    return false;
                m_tracks.push_back(std::move(track));
            }
            if (available < length)
                break;
            at += 8 + std::size_t(length);
        }
        if (m_tracks.empty())
            return fail(m_error, "a MIDI file with no tracks");
        if (m_file.m_sysexData.size() > 0xFFFFFFFFu)
            return fail(m_error, "too much system-exclusive data");
        m_file.m_trackCount = int(m_tracks.size());
        return true;
    }

    // Format 2 patterns are independent sequences: one after another, each starting at the
    // default tempo.
    void placePatternsInTurn()
    {
        uint64_t offset = 0;
        for (RawTrack& track : m_tracks) {
            track.tempos.insert(track.tempos.begin(), { 0, kDefaultUsPerQuarter });
            for (MidiEvent& e : track.events)
                e.tick += offset;
            for (auto& t : track.tempos)
                t.first += offset;
            track.endTick += offset;
            offset = track.endTick;
        }
    }

    // Tempo changes of all tracks in time order (equal ticks keep track order); with an
    // SMPTE division the tick length is fixed and they are ignored.
    void buildTempoMap()
    {
        std::vector<std::pair<uint64_t, uint32_t>> tempos;
        for (const RawTrack& track : m_tracks)
            tempos.insert(tempos.end(), track.tempos.begin(), track.tempos.end());
        std::stable_sort(tempos.begin(), tempos.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

        const double ppq = m_division;
        m_file.m_tempo.push_back(
            { 0, 0.0, m_smpteUsPerTick > 0 ? m_smpteUsPerTick : kDefaultUsPerQuarter / ppq });
        if (m_smpteUsPerTick > 0)
            return;
        for (const auto& [tick, usPerQuarter] : tempos) {
            MidiFile::TempoPoint& last = m_file.m_tempo.back();
            const double usPerTick = usPerQuarter / ppq;
            if (tick == last.tick) {
                last.usPerTick = usPerTick;
            } else {
                const double us = last.us + double(tick - last.tick) * last.usPerTick;
                m_file.m_tempo.push_back({ tick, us, usPerTick });
            }
        }
    }

    // Up to the last event or end-of-track of any track; refused past the longest position.
    bool measureLength()
    {
        uint64_t endTick = 0;
        for (const RawTrack& track : m_tracks)
            endTick = std::max(endTick, track.endTick);
        const double lengthUs = m_file.tickToUs(endTick);
        if (!(lengthUs < double(MidiFile::kMaxLengthMs) * 1000.0))
            return fail(m_error, "a MIDI file longer than the longest position");
        m_file.m_lengthUs = int64_t(lengthUs);
        return true;
    }

    // All tracks' events in tick order; equal ticks keep track order, then file order.
    bool mergeTracks()
    {
        std::size_t count = 0;
        for (const RawTrack& track : m_tracks)
            count += track.events.size();
        std::vector<MidiEvent>& events = m_file.m_events;
        events.reserve(count);
        for (const RawTrack& track : m_tracks)
            events.insert(events.end(), track.events.begin(), track.events.end());
        std::stable_sort(events.begin(), events.end(),
            [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
        if (events.size() > 0xFFFFFFFFu)
            return fail(m_error, "too many events");
        return true;
    }

    // Each merged event's time through the tempo map; the sysex events indexed on the way.
    void timeEvents()
    {
        std::size_t tempoIndex = 0;
        const std::vector<MidiFile::TempoPoint>& tempo = m_file.m_tempo;
        for (MidiEvent& e : m_file.m_events) {
            if (e.status == 0xF0)
                m_file.m_sysexEvents.push_back(uint32_t(&e - m_file.m_events.data()));
            while (tempoIndex + 1 < tempo.size() && tempo[tempoIndex + 1].tick <= e.tick)
                ++tempoIndex;
            const MidiFile::TempoPoint& t = tempo[tempoIndex];
            e.timeUs = int64_t(t.us + double(e.tick - t.tick) * t.usPerTick);
        }
    }

    std::string* m_error;
    MidiFile m_file;
    std::vector<RawTrack> m_tracks;
    uint16_t m_division = 0; // ticks per quarter note, or an SMPTE format and ticks per frame
    double m_smpteUsPerTick = 0; // > 0 for an SMPTE division
};

std::optional<MidiFile> MidiFile::parse(std::span<const uint8_t> bytes, std::string* error)
{
    return MidiFileParser(error).parse(bytes);
}

double MidiFile::tickToUs(uint64_t tick) const
{
    auto it = std::upper_bound(m_tempo.begin(), m_tempo.end(), tick,
        [](uint64_t t, const TempoPoint& p) { return t < p.tick; });
    const TempoPoint& p = *std::prev(it);
    return p.us + double(tick - p.tick) * p.usPerTick;
}

double MidiFile::tickToMs(uint64_t tick) const { return tickToUs(tick) / 1000.0; }

uint64_t MidiFile::msToTick(double ms) const
{
    const double us = std::max(0.0, ms * 1000.0);
    auto it = std::upper_bound(
        m_tempo.begin(), m_tempo.end(), us, [](double u, const TempoPoint& p) { return u < p.us; });
    const TempoPoint& p = *std::prev(it);
    const double ticks = std::floor((us - p.us) / p.usPerTick + 1e-9);
    return p.tick + (ticks > 1.8e19 ? uint64_t(1.8e19) : uint64_t(ticks));
}

std::size_t MidiFile::firstEventAtOrAfter(int64_t us) const
{
    auto it = std::lower_bound(m_events.begin(), m_events.end(), us,
        [](const MidiEvent& e, int64_t u) { return e.timeUs < u; });
    return std::size_t(it - m_events.begin());
}

} // namespace midi
