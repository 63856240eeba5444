// Writes the seed corpus for the chunk walk into the folder named on the command line.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

Bytes fmtChunk(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    Bytes b;
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, formatTag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, uint16_t(channels * bits / 8));
    put16(b, bits);
    return b;
}

Bytes dataChunk(uint32_t statedSize, uint32_t realSize)
{
    Bytes b;
    tag(b, "data");
    put32(b, statedSize);
    for (uint32_t i = 0; i < realSize; ++i)
        b.push_back(uint8_t(i * 37));
    if (realSize % 2)
        b.push_back(0);
    return b;
}

Bytes riff(const std::vector<Bytes>& chunks, int64_t riffSize = -1)
{
    Bytes body;
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    tag(b, "RIFF");
    put32(b, riffSize >= 0 ? uint32_t(riffSize) : uint32_t(body.size() + 4));
    tag(b, "WAVE");
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    Bytes listChunk;
    tag(listChunk, "LIST");
    put32(listChunk, 3);
    listChunk.insert(listChunk.end(), { 'a', 'b', 'c', 0 });
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        { "pcm16", riff({ fmtChunk(1, 2, 44100, 16), dataChunk(64, 64) }) },
        { "pcm8_odd", riff({ fmtChunk(1, 1, 11025, 8), listChunk, dataChunk(33, 33) }) },
        { "adpcm", riff({ fmtChunk(2, 1, 22050, 4), dataChunk(16, 16) }) },
        { "data_first", riff({ dataChunk(8, 8), fmtChunk(1, 1, 8000, 8) }) },
        { "truncated", riff({ fmtChunk(1, 2, 44100, 16), dataChunk(1000, 40) }) },
        { "streamed", riff({ fmtChunk(1, 2, 48000, 16), dataChunk(0xFFFFFFFF, 32) }, 0xFFFFFFFF) },
        { "short_riff", riff({ fmtChunk(1, 1, 8000, 8), dataChunk(8, 8) }, 20) },
    };
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return 0;
}
