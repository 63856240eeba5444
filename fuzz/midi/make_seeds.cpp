// Writes a few small MIDI files as the fuzz corpus: formats 0, 1 and 2, running status,
// sysex, tempo changes, SMPTE time, an RMID wrapper and a cut-off file.

#include "SeedCorpus.h"
#include "mci/MidiFixture.h"

#include <filesystem>
#include <optional>

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> corpus = fuzzseeds::corpusFolder(argc, argv);
    if (!corpus)
        return 2;
    const std::filesystem::path& dir = *corpus;
    using fixture::smf;
    using fixture::Track;

    Track rs;
    // Only the first event carries the status byte 0x90; the next three lean on running status,
    // and velocity 0 ends a note.
    rs.event(0, { 0x90, 60, 100 })
        .event(96, { 64, 100 })
        .event(96, { 60, 0 })
        .event(0, { 64, 0 })
        .end();
    Track tempo;
    // The sysex length 0x05 counts its closing 0xF7. At a division of 480, the first quarter note
    // takes 0.4 s and the next 0.8 s.
    tempo.tempo(0, 400000)
        .event(0, { 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7 })
        .tempo(480, 800000)
        .end(480);
    Track controls;
    // Controllers 101 and 100 must pick parameter 0, the pitch bend range, before controller 6
    // sets it to 12 semitones.
    controls.event(0, { 0xB3, 101, 0 }).event(0, { 0xB3, 100, 0 }).event(0, { 0xB3, 6, 12 });
    controls.event(0, { 0xC3, 40 })
        .event(10, { 0xE3, 0, 80 })
        .event(0, { 0xD3, 20 })
        .event(0, { 0xA3, 60, 20 })
        .end();

    const auto one = fixture::oneNote(300);
    // The division 0xE728 is SMPTE time: 0xE7 is -25, so 25 frames of 40 ticks make each tick 1
    // ms.
    const auto seeds = {
        one,
        smf(1, 480, { tempo, rs, controls }),
        smf(2, 96, { rs, tempo }),
        smf(0, uint16_t(0xE7 << 8 | 40), { rs }),
        std::vector<uint8_t>(one.begin(), one.end() - 5),
        fixture::dense(1, 120),
    };
    int n = 0;
    for (const auto& s : seeds)
        fixture::writeFile((dir / ("seed" + std::to_string(n++) + ".mid")).string(), s);
    std::vector<uint8_t> rmid
        = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a' };
    const uint32_t len = uint32_t(one.size());
    // RIFF sizes go low byte first, unlike the big-endian lengths inside MIDI data.
    rmid.insert(
        rmid.end(), { uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24) });
    rmid.insert(rmid.end(), one.begin(), one.end());
    fixture::writeFile((dir / "seed_rmid.rmi").string(), rmid);
    return 0;
}
