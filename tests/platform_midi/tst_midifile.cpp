// The MIDI file reader and the channel chase, with no synthesiser.

#include "mci/MidiFixture.h"
#include "platform/midi/MidiChase.h"
#include "platform/midi/MidiFile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using fixture::smf;
using fixture::Track;
using midi::MidiFile;

namespace {

std::optional<MidiFile> parse(const std::vector<uint8_t>& bytes) { return MidiFile::parse(bytes); }

} // namespace

// Times add up across tempo changes: tick 720 is 500 ms for the first 480 ticks plus 240 ticks at
// 1000 ms per 480, so 1000 ms. The tempo change does not count among the events, which leaves the
// two notes.
TEST(MidiFile, TempoMapGivesLengthAndConvertsBothWays)
{
    // 480 ticks at 120 bpm (500 ms), then 480 ticks at 60 bpm (1000 ms).
    Track t;
    // The first argument is the delta from the previous event, so the note-off falls on tick 960,
    // not 480.
    t.event(0, { 0x90, 60, 100 }).tempo(480, 1000000).event(480, { 0x80, 60, 0 }).end();
    const auto file = parse(smf(0, 480, { t }));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->lengthMs(), 1500);
    EXPECT_DOUBLE_EQ(file->tickToMs(240), 250.0);
    EXPECT_DOUBLE_EQ(file->tickToMs(720), 1000.0);
    EXPECT_EQ(file->msToTick(1000.0), 720u);
    EXPECT_EQ(file->msToTick(250.0), 240u);
    ASSERT_EQ(file->events().size(), 2u);
    EXPECT_EQ(file->events()[1].timeUs, 1500000);
    EXPECT_EQ(file->firstEventAtOrAfter(1), 1u);
}

TEST(MidiFile, Format1MergesTracksWithTempoFromAnyTrackAndRunningStatus)
{
    Track conductor;
    conductor.tempo(0, 250000).end(); // 240 bpm: 480 ticks = 250 ms
    Track notes;
    // Running status: the second and third note-ons carry no status byte; a meta event
    // between them does not cancel it.
    notes.event(0, { 0x91, 60, 100 })
        .event(480, { 62, 100 })
        .event(0, { 0xFF, 0x01, 0x01, 'x' })
        .event(480, { 64, 0 })
        .end();
    Track sysex;
    // The length byte 5 counts the four body bytes and the closing F7. This track comes last, so
    // its event at tick 0 must sort after the note-on of the track before it.
    sysex.event(0, { 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }).end(960);
    const auto file = parse(smf(1, 480, { conductor, notes, sysex }));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->format(), 1);
    EXPECT_EQ(file->trackCount(), 3);
    EXPECT_EQ(file->lengthMs(), 500);
    const auto& e = file->events();
    // Three notes and one sysex: the tempo and the text meta event are not kept as events, though
    // the tempo still times the notes.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].status, 0x91); // equal ticks keep track order
    EXPECT_EQ(e[1].status, 0xF0);
    EXPECT_EQ(e[2].status, 0x91);
    EXPECT_EQ(e[2].data1, 62);
    EXPECT_EQ(e[2].timeUs, 250000);
    EXPECT_EQ(e[3].data1, 64);
    EXPECT_EQ(e[3].data2, 0);
    ASSERT_EQ(e[1].sysexLength, 4u); // F0 and the closing F7 are not part of the body
    EXPECT_EQ(file->sysexData()[e[1].sysexOffset + 3], 0x01);
    // The list holds indexes into events(), not ticks or offsets.
    EXPECT_EQ(file->sysexEvents(), std::vector<uint32_t>({ 1 }));
}

TEST(MidiFile, Format2PlaysPatternsOneAfterAnother)
{
    Track a, b;
    a.tempo(0, 1000000).event(0, { 0x90, 60, 100 }).event(480, { 0x80, 60, 0 }).end(); // 1 s
    b.event(0, { 0x90, 62, 100 }).event(480, { 0x80, 62, 0 }).end(); // default tempo: 0.5 s
    const auto file = parse(smf(2, 480, { a, b }));
    ASSERT_TRUE(file);
    // Each pattern starts from the default tempo. Had the first one's 60 bpm carried over, the
    // second would last 1000 ms and the total would be 2000.
    EXPECT_EQ(file->lengthMs(), 1500);
    EXPECT_EQ(file->events()[2].timeUs, 1000000);
}

// 25 frames per second, 40 ticks per frame: one tick is one millisecond.
static std::vector<uint8_t> oneSecondSmpte()
{
    Track t;
    t.event(0, { 0x90, 60, 100 }).event(1000, { 0x80, 60, 0 }).end();
    // A division with its top bit set counts frames: the high byte is the negative frame rate,
    // 0xE7 being -25 as a signed byte, and the low byte is ticks per frame. 25 times 40 gives 1000
    // ticks a second.
    return smf(0, uint16_t(0xE7 << 8 | 40), { t });
}

TEST(MidiFile, SmpteDivisionTimesTicksByFrames)
{
    auto file = parse(oneSecondSmpte());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->lengthMs(), 1000);
}

// A RIFF "RMID" file of the given chunks: tag and payload, little-endian sizes, odd ones padded.
static std::vector<uint8_t> rmid(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks)
{
    // The four size bytes after RIFF stay 0, so the cases that must parse also require a reader
    // that finds the chunks without relying on that size.
    std::vector<uint8_t> riff = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D' };
    for (const auto& [tag, payload] : chunks) {
        riff.insert(riff.end(), tag.begin(), tag.end());
        const uint32_t n = uint32_t(payload.size());
        riff.insert(
            riff.end(), { uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24) });
        riff.insert(riff.end(), payload.begin(), payload.end());
        // The pad is not counted in the chunk's size. A reader that steps by the size alone would
        // land one byte early after the three-byte LIST and miss the data tag.
        if (n % 2)
            riff.push_back(0);
    }
    return riff;
}

TEST(MidiFile, RmidWrapperHoldsTheFileInItsDataChunk)
{
    const std::vector<uint8_t> smpte = oneSecondSmpte();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool parses;
    };
    // The last case puts a complete MIDI file under the wrong tag: the tag decides, not what the
    // payload looks like.
    const Case cases[] = {
        { "data chunk only", rmid({ { "data", smpte } }), true },
        { "after an odd-sized chunk and its pad",
            rmid({ { "LIST", { 1, 2, 3 } }, { "data", smpte } }), true },
        { "no data chunk", rmid({ { "LIST", smpte } }), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto file = MidiFile::parse(c.bytes, &error);
        ASSERT_EQ(file.has_value(), c.parses);
        if (file)
            EXPECT_EQ(file->lengthMs(), 1000);
        else
            EXPECT_EQ(error, "an RMID file without a data chunk");
    }
}

TEST(MidiFile, BadFiles)
{
    const std::vector<uint8_t> good = fixture::oneNote(1000);
    std::vector<uint8_t> headerOnly = smf(0, 480, {});
    Track fiveByte;
    // A delta time may take at most four bytes, and a set top bit means another follows. Here four
    // continue and a fifth ends it; the note-on after it is well formed, so only the delta can be
    // the reason for refusal.
    fiveByte.bytes = { 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100 };
    Track runningAtStart;
    runningAtStart.event(0, { 60, 100 }).end();
    Track tempo0;
    // With the zero tempo ignored the default of 120 bpm stays in force, so 480 ticks last 500 ms.
    tempo0.tempo(0, 0).event(0, { 0x90, 60, 100 }).event(480, { 0x80, 60, 0 }).end();
    Track hugeDelta; // 2^28-1 ticks at 120 bpm, 1 tick per quarter: past the longest position
    // At 500 ms a tick this comes to about 134 billion ms, far beyond a 32-bit count of
    // milliseconds.
    hugeDelta.event(0, { 0x90, 60, 100 }).event(0x0FFFFFFF, { 0x80, 60, 0 }).end();
    Track longDelta; // 2^28-1 ticks at 960 per quarter: about 39 hours, which still plays
    longDelta.event(0, { 0x90, 60, 100 }).event(0x0FFFFFFF, { 0x80, 60, 0 }).end();
    Track systemByte;
    systemByte.event(0, { 0xF4 }).end();
    Track statusAsData;
    statusAsData.event(0, { 0x90, 0x90, 100 }).end();
    std::vector<uint8_t> format3 = good;
    // The header chunk has 14 bytes: tag, length, then two big-endian bytes each for format, track
    // count and division. Byte 9 is the format's low byte, and bytes 12 and 13 are the division.
    format3[9] = 3;
    std::vector<uint8_t> division0 = good;
    division0[12] = division0[13] = 0;
    std::vector<uint8_t> cutInTrack(good.begin(), good.end() - 6); // note-off half there

    // The length is compared only for files that open, so the 0 in the refused rows is just a
    // filler. The long delta's product needs 64 bits before the divisions bring it down to
    // 139810132 ms.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;
        int lengthMs;
    } cases[] = {
        { "empty", {}, false, 0 },
        { "garbage", std::vector<uint8_t>(100, 0x5A), false, 0 },
        { "header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 10), false, 0 },
        { "no tracks", headerOnly, false, 0 },
        { "format 3", format3, false, 0 },
        { "division 0", division0, false, 0 },
        { "five-byte delta", smf(0, 480, { fiveByte }), false, 0 },
        { "running status at a track's start", smf(0, 480, { runningAtStart }), false, 0 },
        { "undefined system byte", smf(0, 480, { systemByte }), false, 0 },
        { "status byte as data", smf(0, 480, { statusAsData }), false, 0 },
        { "huge delta time", smf(0, 1, { hugeDelta }), false, 0 },
        { "long delta time", smf(0, 960, { longDelta }), true,
            int(0x0FFFFFFFLL * 500000 / 960 / 1000) },
        { "tempo 0 is ignored", smf(0, 480, { tempo0 }), true, 500 },
        { "truncated track keeps what is whole", cutInTrack, true, 1000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const auto file = MidiFile::parse(c.bytes, &why);
        EXPECT_EQ(bool(file), c.opens);
        if (file) {
            EXPECT_EQ(file->lengthMs(), c.lengthMs);
        } else {
            // A refusal must give some reason, but its wording is left free here.
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(MidiChase, StateJustBeforeAnEvent)
{
    Track t;
    // Events are numbered from 0 in this order: the volume of 50 is 7, the sysex 8, the volume of
    // 70 is 9 and the note-on 10.
    t.event(0, { 0xB0, 0, 1 }) // bank 1
        .event(0, { 0xC0, 5 })
        .event(0, { 0xB0, 0, 2 }) // a bank select with no program change after it
        .event(0, { 0xB0, 101, 0 })
        .event(0, { 0xB0, 100, 0 })
        .event(0, { 0xB0, 6, 12 }) // pitch-bend range 12 semitones
        .event(10, { 0xE0, 0, 96 })
        .event(0, { 0xB0, 7, 50 })
        .event(0, { 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }) // GM reset forgets it all
        .event(0, { 0xB0, 7, 70 })
        .event(10, { 0x90, 60, 100 })
        .end();
    const auto file = parse(smf(0, 480, { t }));
    ASSERT_TRUE(file);

    // The index is exclusive: events 0 to 7 are applied, and the reset at 8 is not.
    auto s = midi::chaseTo(*file, 8);
    const auto& c = s.channels[0];
    EXPECT_EQ(c.program, 5);
    // A bank select acts only at the next program change, so the state keeps two values: bank 1,
    // which program 5 was chosen from, and bank 2, still waiting in controller 0.
    EXPECT_EQ(c.bankMsbAtProgram, 1);
    EXPECT_EQ(c.cc[0], 2);
    // Controller 6 writes to the parameter selected by 101 and 100, here number 0, so its value
    // lands there.
    EXPECT_EQ(c.rpnMsb[0], 12);
    EXPECT_EQ(c.selectedMsb, 0);
    EXPECT_EQ(c.selectedLsb, 0);
    // The wheel's data bytes come low seven bits first: 0 and 96 give 12288, above the centre of
    // 8192.
    EXPECT_EQ(c.pitchBend, 96 << 7);
    EXPECT_EQ(c.cc[7], 50);
    EXPECT_EQ(s.sysexCount, 0u);
    EXPECT_EQ(s.channels[1].program, midi::ChaseState::kUnset);

    s = midi::chaseTo(*file, file->events().size());
    // Now the reset is included. It clears the program set before it, while the volume of 70 comes
    // after it and stands.
    EXPECT_EQ(s.sysexCount, 1u);
    EXPECT_EQ(s.channels[0].program, midi::ChaseState::kUnset);
    EXPECT_EQ(s.channels[0].cc[7], 70);
}
