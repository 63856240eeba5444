#pragma once
// A Standard MIDI File reader: header, tracks, running status, meta events, sysex and the
// tempo map, formats 0, 1 and 2 (format 2 patterns play one after another), also inside a
// RIFF "RMID" wrapper. Qt-free and free of any synthesiser so that it can be fuzzed alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace midi {

// One event the synthesiser is given: a channel message or a system-exclusive message.
struct MidiEvent {
    uint64_t tick = 0; // absolute tick from the start of the sequence
    int64_t timeUs = 0; // microseconds from the start, through the tempo map
    uint8_t status = 0; // 0x80..0xEF channel message, 0xF0 system exclusive
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint32_t sysexOffset = 0; // 0xF0 only: bytes after F0 (without a final F7) in sysexData()
    uint32_t sysexLength = 0;
};

class MidiFile {
public:
    // The longest sequence accepted: positions are 32-bit milliseconds.
    static constexpr int64_t kMaxLengthMs = 0x7FFFFFFF;

    // Parses a whole file. On failure returns nothing and says why in `error`.
    static std::optional<MidiFile> parse(
        std::span<const uint8_t> bytes, std::string* error = nullptr);

    int format() const { return m_format; }
    int trackCount() const { return m_trackCount; }
    // Events of all tracks in time order (equal ticks keep track order, then file order).
    const std::vector<MidiEvent>& events() const { return m_events; }
    const std::vector<uint8_t>& sysexData() const { return m_sysexData; }
    // Indices into events() of the system-exclusive events, in order.
    const std::vector<uint32_t>& sysexEvents() const { return m_sysexEvents; }

    // From the start to the last event or end-of-track of any track.
    int64_t lengthUs() const { return m_lengthUs; }
    int32_t lengthMs() const { return static_cast<int32_t>(m_lengthUs / 1000); }

    double tickToUs(uint64_t tick) const;
    double tickToMs(uint64_t tick) const;
    uint64_t msToTick(double ms) const;
    // Index of the first event at or after `us` (events().size() when none).
    std::size_t firstEventAtOrAfter(int64_t us) const;

private:
    struct TempoPoint {
        uint64_t tick; // where this tempo starts
        double us; // time at that tick
        double usPerTick;
    };

    int m_format = 0;
    int m_trackCount = 0;
    std::vector<MidiEvent> m_events;
    std::vector<uint8_t> m_sysexData;
    std::vector<uint32_t> m_sysexEvents;
    std::vector<TempoPoint> m_tempo; // never empty after a successful parse
    int64_t m_lengthUs = 0;

    friend class MidiFileParser;
};

} // namespace midi
