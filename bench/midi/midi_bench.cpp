// MIDI through the command-string layer: what each step costs the user.
//
//   build/<dir>/bench/midi/sonavo_bench_midi [--benchmark_filter=...]
//
// The SoundFont is SONAVO_TEST_SOUNDFONT (TimGM6mb when unset), except for the load case, which
// loads each installed SoundFont in a fresh process per iteration. The whole run takes well
// under a minute.

#include "mci/LayerHelpers.h"
#include "mci/MidiFixture.h"
#include "platform/midi/PeakLimiter.h"
#include "support/ResidentMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

const testsupport::TempDir* g_dir = nullptr;
std::string g_self; // this program, for the load case's child processes

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = g_dir->path() + "/" + name;
    fixture::writeFile(path, bytes);
    return path;
}

// The child of the load case: from choosing the SoundFont to the synth being ready, in a
// process that has loaded nothing yet. Prints milliseconds and resident KiB.
int measureLoad(const char* soundFont)
{
    const auto t0 = Clock::now();
    mci::setSoundFontPath(soundFont);
    mci::preloadSoundFont();
    const bool ok = midi::SynthHost::instance().synth() != nullptr
        && midi::SynthHost::instance().loadedPath() == soundFont;
    std::printf("%f %ld\n", msSince(t0), testsupport::residentKiB());
    return ok ? 0 : 1;
}

// The background load of one SoundFont (with dynamic sample loading: its presets' headers and
// the presets a reset selects), in a fresh process each time.
void BM_SoundFontLoad(benchmark::State& state, const char* soundFont)
{
    if (!QFile::exists(QString::fromUtf8(soundFont))) {
        state.SkipWithError("not installed");
        return;
    }
    double rss = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QString::fromStdString(g_self),
            { QStringLiteral("--measure-load"), QString::fromUtf8(soundFont) });
        child.waitForFinished(60000);
        double ms = 0;
        long kib = 0;
        if (child.exitCode() != 0
            || std::sscanf(child.readAllStandardOutput().constData(), "%lf %ld", &ms, &kib) != 2) {
            state.SkipWithError("load failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        rss = double(kib);
    }
    state.counters["rss_kib"] = rss;
}
BENCHMARK_CAPTURE(BM_SoundFontLoad, TimGM6mb, "/usr/share/sounds/sf2/TimGM6mb.sf2")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoundFontLoad, FluidR3_GM, "/usr/share/sounds/sf2/FluidR3_GM.sf2")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Renders device periods until the first audible frame; returns the frames before it.
std::size_t framesToOnset(int maxBlocks = 100)
{
    std::vector<float> block(2 * layer::kBlock);
    std::size_t frames = 0;
    for (int b = 0; b < maxBlocks; ++b) {
        audio::Engine::instance().render(block, layer::rate());
        const std::size_t at = layer::onset(block, 0, 1e-4);
        if (at != SIZE_MAX)
            return frames + at;
        frames += layer::kBlock;
    }
    return frames;
}

// A click on a MIDI row: the open and play commands on the UI thread (the file is read, its
// presets made resident and measured), then the frames the synth renders before it sounds.
// What the user waits: command_ms + up to one period for the callback + onset_ms.
void BM_OpenToFirstSound(benchmark::State& state)
{
    const std::string path = write("first.mid", fixture::oneNote(500));
    mci::sendString("open \"" + path + "\" alias warm", nullptr); // the SoundFont is loaded
    mci::sendString("close warm", nullptr);
    double commandMs = 0, onsetFrames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        mci::sendString("open \"" + path + "\" alias f", nullptr);
        mci::sendString("play f from 0", nullptr);
        commandMs += msSince(t0);
        onsetFrames += double(framesToOnset());
        mci::sendString("close f", nullptr);
    }
    const double n = double(state.iterations());
    state.counters["command_ms"] = commandMs / n;
    state.counters["onset_ms"] = 1000.0 * onsetFrames / n / layer::rate();
    state.counters["period_ms"] = 1000.0 * layer::kBlock / layer::rate();
}
BENCHMARK(BM_OpenToFirstSound)->Iterations(30)->Unit(benchmark::kMillisecond);

// The first note of a preset no file has used yet: the open reads its samples and measures
// its level (open_ms), and the period holding its first note renders (render_us) with
// nothing left to load.
void BM_FirstNoteOfNewPreset(benchmark::State& state)
{
    double openMs = 0, renderUs = 0;
    int program = 1;
    std::vector<float> block(2 * layer::kBlock);
    for (auto _ : state) {
        const std::string path = write("preset" + std::to_string(program) + ".mid",
            fixture::oneNote(300, 60, uint8_t(program)));
        program = (program + 5) % 128;
        const auto t0 = Clock::now();
        mci::sendString("open \"" + path + "\" alias p", nullptr);
        openMs += msSince(t0);
        mci::sendString("play p from 0", nullptr);
        const auto t1 = Clock::now();
        audio::Engine::instance().render(block, layer::rate());
        renderUs += 1000.0 * msSince(t1);
        mci::sendString("close p", nullptr);
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = openMs / n;
    state.counters["render_us"] = renderUs / n;
}
BENCHMARK(BM_FirstNoteOfNewPreset)->Iterations(25)->Unit(benchmark::kMillisecond);

// A seek near the end of a ten-minute dense file: the chase over every event before it, on
// the UI thread (the render that applies it is not timed).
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
BENCHMARK(BM_SeekTenMinuteFile)->Iterations(20)->Unit(benchmark::kMillisecond);

// Rendering a dense General MIDI file (16 channels of sixteenth notes), limiter included, per
// output frame.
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
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * layer::kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    mci::sendString("close r", nullptr);
}
BENCHMARK(BM_RenderDense)->MinTime(1.0);

// The peak limiter alone on a signal it has to hold down, per frame.
void BM_PeakLimiter(benchmark::State& state)
{
    midi::PeakLimiter limiter(44100);
    std::vector<float> block(2 * layer::kBlock);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = float(2.0 * std::sin(0.05 * double(i)));
    std::vector<float> work(block.size());
    for (auto _ : state) {
        std::memcpy(work.data(), block.data(), block.size() * sizeof(float));
        limiter.process(work.data(), layer::kBlock);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * layer::kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PeakLimiter)->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--measure-load") == 0) {
        const testsupport::TempDir dir;
        return measureLoad(argv[2]);
    }
    g_self = argv[0];
    layer::Process<QCoreApplication> process(argc, argv);
    g_dir = &process.dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
