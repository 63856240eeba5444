// Writes the seed corpus for the chunk walk into the folder named on the command line.
#include "SeedCorpus.h"
#include "support/WavWriter.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace testsupport;

namespace {

// A data chunk that states `statedSize` bytes and holds `realSize`.
Bytes dataChunk(uint32_t statedSize, uint32_t realSize)
{
    Bytes payload;
    for (uint32_t i = 0; i < realSize; ++i)
        payload.push_back(uint8_t(i * 37));
    return chunk("data", payload, statedSize);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> corpus = fuzzseeds::corpusFolder(argc, argv);
    if (!corpus)
        return 2;
    const std::filesystem::path& dir = *corpus;
    const Bytes listChunk = chunk("LIST", { 'a', 'b', 'c' });
    // A 4-bit stream's byte rate, which the whole-byte block of the shared writer would give as 0.
    const Bytes adpcmFmt = chunk("fmt ", fmtPayload(2, 1, 22050, 4, 22050 / 2));
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        { "pcm16", riff({ fmtChunk(1, 2, 44100, 16), dataChunk(64, 64) }) },
        { "pcm8_odd", riff({ fmtChunk(1, 1, 11025, 8), listChunk, dataChunk(33, 33) }) },
        { "adpcm", riff({ adpcmFmt, dataChunk(16, 16) }) },
        { "data_first", riff({ dataChunk(8, 8), fmtChunk(1, 1, 8000, 8) }) },
        { "truncated", riff({ fmtChunk(1, 2, 44100, 16), dataChunk(1000, 40) }) },
        { "streamed", riff({ fmtChunk(1, 2, 48000, 16), dataChunk(0xFFFFFFFF, 32) }, 0xFFFFFFFF) },
        { "short_riff", riff({ fmtChunk(1, 1, 8000, 8), dataChunk(8, 8) }, 20) },
    };
    for (const auto& [name, bytes] : seeds)
        writeFile(dir / name, bytes);
    return 0;
}
