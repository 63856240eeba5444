/*
 * Splits the body of one track chunk into channel events, sysex bodies and tempo changes, stamping
 * them with a tick summed from the delta times. readTrack runs a TrackReader once over the chunk,
 * and its read and vlq methods move one shared cursor forward, so bytes must be taken in file
 * order. A false from vlq has two meanings: m_bad tells read whether the number was malformed,
 * which refuses the file, or the data merely ran out, which ends the track.
 */
#include "MidiTrackReader.h"

namespace midi {

namespace {

    bool fail(std::string* error, const char* why)
    {
        if (error)
            *error = why;
        return false;
    }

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
            // 0 means no status seen yet; a real status has its top bit set, so the two cannot
            // clash.
            uint8_t running = 0;
            while (m_p < m_end) {
                uint32_t delta;
                if (!vlq(delta, error))
                    return m_bad ? false : true;
                tick += delta;
                // Set before the event is read, so the time leading up to a cut event or the
                // end-of-track marker still counts towards the length.
                track.endTick = tick;
                if (m_p >= m_end)
                    return true;
                uint8_t status = *m_p;
                if (status < 0x80) {
                    if (!running)
                        return fail(error, "running status with no status before it");
                    // The byte just seen is already the first data byte, so the cursor stays on
                    // it: after 90 3C 40, the bytes 00 3E 40 are a delta of 0 and another note-on.
                    status = running;
                } else {
                    ++m_p;
                }
                if (status < 0xF0) {
                    // Sysex and meta events leave this alone, so a channel message after them may
                    // still omit its status.
                    running = status;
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
                        // The closing F7 is left out of the stored body: a length of 5 with 7E 7F
                        // 09 01 F7 keeps 4 bytes.
                        uint32_t body = length;
                        if (body > 0 && m_p[body - 1] == 0xF7)
                            --body;
                        MidiEvent e;
                        e.tick = tick;
                        e.status = 0xF0;
                        // Counted from the start of the store, which the tracks of a file share.
                        e.sysexOffset = uint32_t(m_sysex.size());
                        e.sysexLength = body;
                        m_sysex.insert(m_sysex.end(), m_p, m_p + body);
                        track.events.push_back(e);
                    }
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
                    if (type == 0x2F)
                        return true;
                    if (type == 0x51 && length == 3) {
                        // Three bytes, high one first: 07 A1 20 is 500000, or 120 beats per
                        // minute.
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
                // Seven bits a byte, high group first: 81 48 gives 1 * 128 + 72 = 200.
                value = value << 7 | (b & 0x7F);
                if (!(b & 0x80))
                    return true;
            }
            m_bad = true;
            return fail(error, "a variable-length number longer than four bytes");
        }

        const uint8_t* m_p;
        const uint8_t* m_end;
        std::vector<uint8_t>& m_sysex;
        bool m_bad = false;
    };

} // namespace

bool readTrack(std::span<const uint8_t> chunk, std::vector<uint8_t>& sysex, RawTrack& track,
    std::string* error)
{
    return TrackReader(chunk.data(), chunk.size(), sysex).read(track, error);
}

} // namespace midi
