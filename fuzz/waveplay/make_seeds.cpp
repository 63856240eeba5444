// Writes the seed corpus of the WAV load-and-play target into the folder named on the
// command line: the wave tests' fixture files, each followed by playback control bytes.
#include "SeedCorpus.h"
#include "support/WavWriter.h"

#include <string>
#include <utility>

using namespace testsupport;

// Control bytes the target reads from the end of its input: unity playback, a quiet panned
// looped play at an odd rate with a seek, and every control at its far end.
const Bytes kControls[] = {
    Bytes(11, 0x00),
    { 0x00, 0x01, 0x4D, 0x2F, 0x01, 0x2B, 0x11, 0x9C, 0x40, 0x07, 0xD0 },
    Bytes(11, 0xFF),
};

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> corpus = fuzzseeds::corpusFolder(argc, argv);
    if (!corpus)
        return 2;
    const std::filesystem::path& dir = *corpus;
    const std::vector<std::pair<std::string, Bytes>> files = {
        { "stereo16_44100", pcmFile(2, 44100, 16, sine16(600, 2, 44100, 440)) },
        { "mono8_11025", pcmFile(1, 11025, 8, sine8(700, 11025, 300)) },
        { "six16_48000", pcmFile(6, 48000, 16, sine16(300, 6, 48000, 1000)) },
        { "mono16_odd_rate", pcmFile(1, 7919, 16, sine16(400, 1, 7919, 100)) },
        { "stereo8_100", pcmFile(2, 100, 8, sine8(80, 100, 10)) },
        { "truncated",
            riff({ fmtChunk(1, 2, 22050, 16), chunk("data", sine16(50, 2, 22050, 50), 4000) }) },
    };
    for (const auto& [name, file] : files)
        for (std::size_t c = 0; c < std::size(kControls); ++c) {
            Bytes seed = file;
            append(seed, kControls[c]);
            writeFile(dir / (name + "_" + std::to_string(c)), seed);
        }
    return 0;
}
