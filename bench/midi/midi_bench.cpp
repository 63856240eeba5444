// MIDI through the command-string layer: SoundFont load, open-to-first-sound, seeking in a
// long file on the UI thread, and rendering cost of a dense General MIDI file.

#include "../../tests/mci/LayerHelpers.h"
#include "../../tests/mci/MidiFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

QTemporaryDir* g_dir = nullptr;

std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = g_dir->path().toStdString() + "/" + name;
    fixture::writeFile(path, bytes);
    return path;
}

// Runs first: the process's one SoundFont load, from the start of the background load.
void BM_SoundFontLoad(benchmark::State& state)
{
    const std::string path = write("load.mid", fixture::oneNote(100));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        mci::setSoundFontPath({});
        const mci::Error code = mci::sendString("open \"" + path + "\" alias l", nullptr).code;
        const auto t1 = std::chrono::steady_clock::now();
        mci::sendString("close l", nullptr);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (code != mci::Error::Ok)
            state.SkipWithError("no SoundFont");
    }
    for (int i = 0; i < 20; ++i) {
        mci::sendString("open \"" + path + "\" alias l", nullptr);
        mci::sendString("close l", nullptr);
    }
    state.counters["loads_after_21_opens"] = mci::testing::soundFontLoads();
}
BENCHMARK(BM_SoundFontLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Open and play commands on the UI thread plus the frames rendered before the first audible
// sample. Real latency = command time + up to one period for the callback to pick it up +
// the onset frames.
void BM_OpenToFirstSound(benchmark::State& state)
{
    const std::string path = write("first.mid", fixture::oneNote(500));
    std::vector<float> block(2 * layer::kBlock);
    double onsetFrames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        mci::sendString("open \"" + path + "\" alias f", nullptr);
        mci::sendString("play f from 0", nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        std::size_t frames = 0;
        for (int b = 0; b < 100; ++b) {
            audio::Engine::instance().render(block, layer::rate());
            const std::size_t at = layer::onset(block, 0, 1e-4);
            if (at != SIZE_MAX) {
                frames += at;
                break;
            }
            frames += layer::kBlock;
        }
        onsetFrames = double(frames);
        mci::sendString("close f", nullptr);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["onset_frames"] = onsetFrames;
    state.counters["period_ms"] = 1000.0 * layer::kBlock / layer::rate();
}
BENCHMARK(BM_OpenToFirstSound)->UseManualTime()->Unit(benchmark::kMillisecond);

// A seek near the end of a ten-minute dense file: the chase over every event before it.
void BM_SeekTenMinuteFile(benchmark::State& state)
{
    const std::string path = write("ten.mid", fixture::dense(300));
    mci::sendString("open \"" + path + "\" alias t", nullptr);
    std::vector<float> block(2 * layer::kBlock);
    for (auto _ : state) {
        mci::sendString("play t from 590000", nullptr);
        state.PauseTiming();
        audio::Engine::instance().render(block, layer::rate()); // drains the command
        state.ResumeTiming();
    }
    state.counters["length_ms"] = std::stod(mci::sendString("status t length", nullptr).reply);
    mci::sendString("close t", nullptr);
}
BENCHMARK(BM_SeekTenMinuteFile)->Unit(benchmark::kMillisecond);

// Rendering a dense General MIDI file (16 channels, eighth notes), per output frame.
void BM_RenderDense(benchmark::State& state)
{
    const std::string path = write("dense.mid", fixture::dense(60));
    mci::sendString("open \"" + path + "\" alias r", nullptr);
    mci::sendString("play r from 0", nullptr);
    std::vector<float> block(2 * layer::kBlock);
    for (int i = 0; i < 100; ++i)
        audio::Engine::instance().render(block, layer::rate());
    for (auto _ : state)
        audio::Engine::instance().render(block, layer::rate());
    state.SetItemsProcessed(int64_t(state.iterations()) * layer::kBlock);
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * layer::kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    mci::sendString("close r", nullptr);
}
BENCHMARK(BM_RenderDense);

} // namespace

int main(int argc, char** argv)
{
    layer::Process<QCoreApplication> process(argc, argv);
    g_dir = &process.dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
