/*
 * Turns the bytes of a Standard MIDI File, bare or wrapped in RIFF, into one time-ordered event
 * list, a tempo map and a total length. MidiFileParser checks the header, lets a TrackReader
 * decode each track chunk, builds the tempo map from the tracks' tempo changes and then merges and
 * times the events. The map has to be complete before any tick is converted. System-exclusive
 * bodies share one buffer, which events refer to by offset and length. The lookups at the end are
 * binary searches that need the map to start at tick 0 and both lists to be sorted.
 */
#include "platform/mci/MidiFile.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace mci {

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

    // A track's events before they are merged; tempo changes kept apart for the tempo map.
    struct RawTrack {
        std::vector<MidiEvent> events;
        std::vector<std::pair<uint64_t, uint32_t>> tempos; // tick, microseconds per quarter note
        uint64_t endTick = 0;
    };

    // Reads one track chunk. An event cut short by the end of the chunk ends the track (the
    // events before it still play); a byte sequence no MIDI file can hold refuses the file.
    class TrackReader {
    public:
        TrackReader(const uint8_t* data, std::size_t size, std::vector<uint8_t>& sysex)
            : m_p(data)
            , m_end(data + size)
            , m_sysex(sysex)
        {
        }

        bool read(RawTrack& track, std::string* error)
        {
            uint64_t tick = 0;
            // 0 means no status seen yet; real status bytes are 0x80 or more.
            uint8_t running = 0;
            while (m_p < m_end) {
                uint32_t delta;
                // vlq() returns false both for data that runs out, which ends the track normally,
                // and for a malformed number; m_bad tells them apart.
                if (!vlq(delta, error))
                    return m_bad ? false : true;
                tick += delta;
                // Updated before the event is decoded, so silence before the end-of-track marker
                // counts towards the length.
                track.endTick = tick;
                if (m_p >= m_end)
                    return true;
                uint8_t status = *m_p;
                // A byte below 0x80 is already the first data byte, so it is not consumed here.
                // After 90 3C 40, the bytes 00 3E 40 mean a delta of 0 and another 90 event with
                // data 3E 40.
                if (status < 0x80) {
                    if (!running)
                        return fail(error, "running status with no status before it");
                    status = running;
                } else {
                    ++m_p;
                }
                if (status < 0xF0) {
                    // Only channel messages set the running status; system-exclusive and meta
                    // events leave it as it was.
                    running = status;
                    // Program change (C0) and channel pressure (D0) carry one data byte, the other
                    // channel messages two.
                    const int length = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                    if (m_end - m_p < length)
                        return true;
                    MidiEvent e;
                    e.tick = tick;
                    e.status = status;
                    e.data1 = m_p[0];
                    e.data2 = length == 2 ? m_p[1] : 0;
                    if (e.data1 >= 0x80 || e.data2 >= 0x80)
                        return fail(error, "a status byte where a data byte belongs");
                    m_p += length;
                    track.events.push_back(e);
                } else if (status == 0xF0 || status == 0xF7) {
                    uint32_t length;
                    if (!vlq(length, error))
                        return !m_bad;
                    if (uint64_t(m_end - m_p) < length)
                        return true;
                    // F7 packets are continuations or escapes; only whole F0 messages are sent.
                    if (status == 0xF0) {
                        // The stored body leaves out a closing F7: a length of 5 with the bytes 7E
                        // 7F 09 01 F7 keeps 4.
                        uint32_t body = length;
                        if (body > 0 && m_p[body - 1] == 0xF7)
                            --body;
                        MidiEvent e;
                        e.tick = tick;
                        e.status = 0xF0;
                        // An offset stays valid when the buffer grows and moves, which a pointer
                        // would not.
                        e.sysexOffset = uint32_t(m_sysex.size());
                        e.sysexLength = body;
                        m_sysex.insert(m_sysex.end(), m_p, m_p + body);
                        track.events.push_back(e);
                    }
                    // Skips the full declared length, including a dropped F7 or an unsent F7
                    // packet.
                    m_p += length;
                } else if (status == 0xFF) {
                    if (m_p >= m_end)
                        return true;
                    const uint8_t type = *m_p++;
                    uint32_t length;
                    if (!vlq(length, error))
                        return !m_bad;
                    if (uint64_t(m_end - m_p) < length)
                        return true;
                    // End of track: bytes left in the chunk are ignored.
                    if (type == 0x2F)
                        return true;
                    // The three bytes are big-endian: 07 A1 20 is 500000 microseconds per quarter
                    // note, or 120 beats per minute.
                    if (type == 0x51 && length == 3) {
                        const uint32_t usPerQuarter
                            = uint32_t(m_p[0]) << 16 | uint32_t(m_p[1]) << 8 | m_p[2];
                        // A tempo of 0 would put everything after it at one instant.
                        if (usPerQuarter > 0)
                            track.tempos.emplace_back(tick, usPerQuarter);
                    }
                    m_p += length;
                } else {
                    return fail(error, "a system message that a MIDI file cannot hold");
                }
            }
            return true;
        }

    private:
        // A variable-length quantity of at most four bytes. False at the end of the data (not
        // an error) or on a fifth byte (an error, m_bad set).
        bool vlq(uint32_t& value, std::string* error)
        {
            value = 0;
            for (int i = 0; i < 4; ++i) {
                if (m_p >= m_end)
                    return false;
                const uint8_t b = *m_p++;
                // Each byte adds seven bits, the highest first: 81 48 gives 1 * 128 + 72 = 200.
                value = value << 7 | (b & 0x7F);
                if (!(b & 0x80))
                    return true;
            }
            m_bad = true;
            return fail(error, "a variable-length number longer than four bytes");
        }

        const uint8_t* m_p;
        const uint8_t* m_end;
        // Shared by the readers of all tracks, so offsets count from the start of the file's
        // buffer.
        std::vector<uint8_t>& m_sysex;
        bool m_bad = false;
    };

} // namespace

class MidiFileParser {
public:
    static std::optional<MidiFile> parse(std::span<const uint8_t> bytes, std::string* error)
    {
        const uint8_t* p = bytes.data();
        std::size_t size = bytes.size();
        // RIFF "RMID": the Standard MIDI File is the "data" chunk.
        if (size >= 12 && std::equal(p, p + 4, "RIFF") && std::equal(p + 8, p + 12, "RMID")) {
            std::size_t at = 12;
            bool found = false;
            // at never exceeds size, so this unsigned subtraction cannot wrap; the check on next
            // below keeps it that way.
            while (size - at >= 8) {
                const uint32_t length = le32(p + at + 4);
                if (std::equal(p + at, p + at + 4, "data")) {
                    p += at + 8;
                    // A declared length beyond the end of the file is cut to what is there.
                    size = std::min<std::size_t>(length, size - at - 8);
                    found = true;
                    break;
                }
                // RIFF pads chunks to an even size: a length of 5 takes 8 + 5 + 1 = 14 bytes. The
                // sum is 64-bit so that a huge length cannot wrap.
                const uint64_t next = uint64_t(at) + 8 + length + (length & 1);
                if (next > size)
                    break;
                at = std::size_t(next);
            }
            if (!found) {
                fail(error, "an RMID file without a data chunk");
                return std::nullopt;
            }
        }

        if (size < 14 || !std::equal(p, p + 4, "MThd")) {
            fail(error, "not a MIDI file");
            return std::nullopt;
        }
        const uint32_t headerLength = be32(p + 4);
        // A header longer than 6 bytes is accepted, and its extra bytes are skipped when the track
        // search starts.
        if (headerLength < 6 || headerLength > size - 8) {
            fail(error, "a damaged MIDI header");
            return std::nullopt;
        }
        MidiFile file;
        file.m_format = be16(p + 8);
        const uint16_t division = be16(p + 12);
        if (file.m_format > 2) {
            fail(error, "an unknown MIDI file format");
            return std::nullopt;
        }
        double smpteUsPerTick = 0;
        if (division & 0x8000) {
            // The high byte is the negated frame rate: for E7 28 it is -25, so 25 frames of 40
            // ticks, which makes 1000 microseconds per tick.
            const int fps = -int8_t(division >> 8);
            const int ticksPerFrame = division & 0xFF;
            if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0) {
                fail(error, "a damaged time division");
                return std::nullopt;
            }
            // A rate of 29 denotes 29.97 frames per second.
            smpteUsPerTick = 1e6 / ((fps == 29 ? 29.97 : fps) * ticksPerFrame);
        } else if (division == 0) {
            fail(error, "a time division of zero");
            return std::nullopt;
        }

        std::vector<RawTrack> tracks;
        std::size_t at = 8 + headerLength;
        while (size - at >= 8) {
            const uint32_t length = be32(p + at + 4);
            // A last track cut off by the end of the file is still read as far as it goes; the
            // loop then stops.
            const std::size_t available = std::min<std::size_t>(length, size - at - 8);
            if (std::equal(p + at, p + at + 4, "MTrk")) {
                RawTrack track;
                TrackReader reader(p + at + 8, available, file.m_sysexData);
                if (!reader.read(track, error))
                    return std::nullopt;
                tracks.push_back(std::move(track));
            }
            if (available < length)
                break;
            // Unlike RIFF chunks, MIDI chunks have no padding byte.
            at += 8 + std::size_t(length);
        }
        if (tracks.empty()) {
            fail(error, "a MIDI file with no tracks");
            return std::nullopt;
        }
        if (file.m_sysexData.size() > 0xFFFFFFFFu) {
            fail(error, "too much system-exclusive data");
            return std::nullopt;
        }
        file.m_trackCount = int(tracks.size());

        // Format 2 patterns are independent sequences: one after another, each starting at
        // the default tempo.
        std::vector<std::pair<uint64_t, uint32_t>> tempos;
        if (file.m_format == 2) {
            uint64_t offset = 0;
            for (RawTrack& track : tracks) {
                // Pushed before the pattern's own tempos, so a tempo at its first tick overrides
                // the default after the stable sort.
                tempos.emplace_back(offset, kDefaultUsPerQuarter);
                for (MidiEvent& e : track.events)
                    e.tick += offset;
                for (auto& t : track.tempos)
                    tempos.emplace_back(t.first + offset, t.second);
                track.endTick += offset;
                // If the first pattern ends at tick 960, the second one's tick 0 becomes 960.
                offset = track.endTick;
            }
        } else {
            for (const RawTrack& track : tracks)
                tempos.insert(tempos.end(), track.tempos.begin(), track.tempos.end());
        }
        std::stable_sort(tempos.begin(), tempos.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

        const double ppq = division;
        // This point at tick 0 is always present, so the lookups find a point at or before any
        // tick. With 480 ticks per quarter note it holds 500000 / 480, about 1041.67 microseconds
        // per tick.
        file.m_tempo.push_back(
            { 0, 0.0, smpteUsPerTick > 0 ? smpteUsPerTick : kDefaultUsPerQuarter / ppq });
        // With a frame-based division a tick has a fixed length, so tempo events have no effect.
        if (smpteUsPerTick == 0) {
            for (const auto& [tick, usPerQuarter] : tempos) {
                MidiFile::TempoPoint& last = file.m_tempo.back();
                const double usPerTick = usPerQuarter / ppq;
                // The last tempo at a tick wins, and the ticks in the map stay strictly rising.
                if (tick == last.tick) {
                    last.usPerTick = usPerTick;
                } else {
                    // Time adds up segment by segment: a change at tick 960 after 1041.67
                    // microseconds per tick starts at 1000000.
                    const double us = last.us + double(tick - last.tick) * last.usPerTick;
                    file.m_tempo.push_back({ tick, us, usPerTick });
                }
            }
        }

        uint64_t endTick = 0;
        std::size_t count = 0;
        for (const RawTrack& track : tracks) {
            endTick = std::max(endTick, track.endTick);
            count += track.events.size();
        }
        const double lengthUs = file.tickToUs(endTick);
        // Written as a negation so that a NaN is refused too. It has to come before the cast
        // below, which is undefined for values outside int64_t.
        if (!(lengthUs < double(MidiFile::kMaxLengthMs) * 1000.0)) {
            fail(error, "a MIDI file longer than the longest position");
            return std::nullopt;
        }
        file.m_lengthUs = int64_t(lengthUs);

        file.m_events.reserve(count);
        for (const RawTrack& track : tracks)
            file.m_events.insert(file.m_events.end(), track.events.begin(), track.events.end());
        // A stable sort keeps file order at equal ticks, so a program change written before a note
        // still precedes it.
        std::stable_sort(file.m_events.begin(), file.m_events.end(),
            [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
        if (file.m_events.size() > 0xFFFFFFFFu) {
            fail(error, "too many events");
            return std::nullopt;
        }
        std::size_t tempoIndex = 0;
        for (MidiEvent& e : file.m_events) {
            // The index is taken after the sort, so it is the event's final place in the list.
            if (e.status == 0xF0)
                file.m_sysexEvents.push_back(uint32_t(&e - file.m_events.data()));
            // Events come in tick order, so the tempo index only moves forward and one pass over
            // the map serves them all.
            while (
                tempoIndex + 1 < file.m_tempo.size() && file.m_tempo[tempoIndex + 1].tick <= e.tick)
                ++tempoIndex;
            const MidiFile::TempoPoint& t = file.m_tempo[tempoIndex];
            e.timeUs = int64_t(t.us + double(e.tick - t.tick) * t.usPerTick);
        }
        return file;
    }
};

std::optional<MidiFile> MidiFile::parse(std::span<const uint8_t> bytes, std::string* error)
{
    return MidiFileParser::parse(bytes, error);
}

double MidiFile::tickToUs(uint64_t tick) const
{
    // Finds the first point after the tick; the one before it is in force, and a point exactly at
    // the tick counts as in force.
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
    // The small addition makes up for rounding: a quotient of 2.9999999999 still yields tick 3
    // instead of 2.
    const double ticks = std::floor((us - p.us) / p.usPerTick + 1e-9);
    // The cap lies just under 2^64, since casting a larger double to uint64_t is undefined.
    return p.tick + (ticks > 1.8e19 ? uint64_t(1.8e19) : uint64_t(ticks));
}

std::size_t MidiFile::firstEventAtOrAfter(int64_t us) const
{
    // Returns the number of events when all of them lie before us, so the result may not be a
    // valid index.
    auto it = std::lower_bound(m_events.begin(), m_events.end(), us,
        [](const MidiEvent& e, int64_t u) { return e.timeUs < u; });
    return std::size_t(it - m_events.begin());
}

} // namespace mci
