// A very long WAV through the waveaudio device ("/M"): how long the open takes on the UI
// thread and how much memory playing and seeking in it adds to the process. The file is
// sparse (silent), so making it costs no disk; SONAVO_BENCH_WAV_MIB sets its size (1024).

#include "mci/LayerHelpers.h"
#include "support/ResidentMemory.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const testsupport::TempDir* g_dir = nullptr;

// Resident memory of this process in bytes.
double residentBytes() { return double(testsupport::residentKiB()) * 1024.0; }

void putLe(char* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// A canonical PCM header followed by `dataBytes` of silence that the file system does not store.
std::string writeSparseWav(
    const std::string& name, uint64_t dataBytes, int rate, int channels, int bits)
{
    const std::string path = g_dir->path() + "/" + name;
    char h[44] = {};
    const int align = channels * bits / 8;
    std::memcpy(h, "RIFF", 4);
    putLe(h + 4, uint32_t(36 + dataBytes), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe(h + 16, 16, 4);
    putLe(h + 20, 1, 2);
    putLe(h + 22, uint32_t(channels), 2);
    putLe(h + 24, uint32_t(rate), 4);
    putLe(h + 28, uint32_t(rate * align), 4);
    putLe(h + 32, uint32_t(align), 2);
    putLe(h + 34, uint32_t(bits), 2);
    std::memcpy(h + 36, "data", 4);
    putLe(h + 40, uint32_t(dataBytes), 4);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, h, sizeof h) != ssize_t(sizeof h)
        || ::ftruncate(fd, off_t(sizeof h + dataBytes)) != 0)
        return {};
    ::close(fd);
    return path;
}

void BM_LongFileOpenPlayAndSeek(benchmark::State& state)
{
    const char* mib = std::getenv("SONAVO_BENCH_WAV_MIB");
    const uint64_t bytes = uint64_t(mib ? std::atoll(mib) : 1024) << 20;
    // 16-bit stereo at 44100 Hz: 1 GiB is some 100 minutes.
    const std::string path = writeSparseWav("long.wav", bytes & ~uint64_t(3), 44100, 2, 16);
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    std::vector<float> out;
    out.reserve(2 * layer::framesOf(2000) + 2 * layer::kBlock);
    const double idle = residentBytes();
    double peak = idle;
    double openMs = 0;
    const auto sample = [&] { peak = std::max(peak, residentBytes()); };
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const mci::Error code = layer::send("open \"" + path + "\" alias big").code;
        openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
        if (code != mci::Error::Ok) {
            state.SkipWithError("open failed");
            return;
        }
        const int length = std::stoi(layer::send("status big length").reply);
        // Play, seek across the whole file, pause and resume: each renders two seconds.
        for (const int at : { 0, length / 2, length - 3000, 1000, length / 3 }) {
            layer::send("play big from " + std::to_string(at));
            for (int i = 0; i < 2; ++i) {
                out.clear();
                layer::render(out, layer::framesOf(1000));
                sample();
            }
        }
        layer::send("close big");
    }
    state.counters["open_ms"] = openMs;
    state.counters["file_MiB"] = double(bytes) / (1 << 20);
    state.counters["rss_idle_MiB"] = idle / (1 << 20);
    state.counters["rss_above_idle_MiB"] = (peak - idle) / (1 << 20);
}
BENCHMARK(BM_LongFileOpenPlayAndSeek)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    layer::Process<QCoreApplication> process(argc, argv);
    g_dir = &process.dir;
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
