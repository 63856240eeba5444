// The CD player from a disc image: track click to the track's first sample in the engine's
// output, and the process's CPU while an image plays against the same audio as a WAV buffer.
// The engine is rendered by a thread paced like the device (512 frames per period). Then
// opening an image and reading its sectors, through our readers and, for comparison on these
// trusted files, through libcdio's image drivers.

#include "cdaudio/DiscImage.h"
#include "platform_audio/AudioFixture.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>

namespace {

constexpr std::size_t kPeriod = 512;
constexpr double kPeriodSeconds = double(kPeriod) / 44100.0;
using Clock = std::chrono::steady_clock;

testsupport::TempDir* g_dir = nullptr;

// Renders the engine a period at a time at the device's pace and hands each block, with the
// time it stands for, to `onBlock` (on the pacing thread).
class PacedDevice {
public:
    using OnBlock = std::function<void(const std::vector<float>&, Clock::time_point)>;
    explicit PacedDevice(OnBlock onBlock)
        : m_onBlock(std::move(onBlock))
        , m_thread([this] { run(); })
    {
    }
    ~PacedDevice()
    {
        m_quit = true;
        m_thread.join();
    }

private:
    void run()
    {
        std::vector<float> block(2 * kPeriod);
        auto next = Clock::now();
        while (!m_quit) {
            audio::Engine::instance().render(block, 44100);
            m_onBlock(block, next);
            next += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(kPeriodSeconds));
            std::this_thread::sleep_until(next);
        }
    }
    OnBlock m_onBlock;
    std::atomic<bool> m_quit { false };
    std::thread m_thread;
};

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// While track 1 plays, a click on track 2 or 3 (at a random phase of the device period): the
// time until that track's first frames are in the engine's output, and the periods the ring
// ran dry in the 0.4 s after each.
void BM_TrackClickToFirstSample(benchmark::State& state)
{
    const discimage::Image image
        = discimage::make(g_dir->path(), "click", { { 75 * 60 }, { 75 * 20 }, { 75 * 20 } });
    cdaudio::CdPlayer player(cdaudio::CdPlayer::Output::Manual);
    player.open(image.path);

    std::mutex mutex;
    std::vector<float> want; // the clicked track's first frames, empty when nothing is armed
    std::vector<float> tail; // the end of the block before, for a match across blocks
    std::optional<Clock::time_point> heard;
    PacedDevice device([&](const std::vector<float>& block, Clock::time_point at) {
        std::lock_guard lock(mutex);
        if (want.empty() || heard)
            return;
        std::vector<float> seen = tail;
        seen.insert(seen.end(), block.begin(), block.end());
        const auto found = std::search(seen.begin(), seen.end(), want.begin(), want.end());
        if (found != seen.end()) {
            const auto frame = (found - seen.begin()) / 2 - std::ptrdiff_t(tail.size() / 2);
            heard = at
                + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(double(frame) / 44100.0));
        }
        tail.assign(seen.end() - std::ptrdiff_t(want.size()), seen.end());
    });

    std::mt19937 gen(5);
    double worst = 0;
    int track = 2;
    for (auto _ : state) {
        player.setStartPos(1);
        player.play();
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + gen() % 12));
        {
            std::lock_guard lock(mutex);
            want = image.expected(track, 0, 16);
            tail.clear();
            heard.reset();
        }
        const auto clicked = Clock::now();
        player.setStartPos(uint32_t(track));
        player.play();
        const auto deadline = clicked + std::chrono::seconds(2);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard lock(mutex);
            if (heard || Clock::now() > deadline)
                break;
        }
        std::lock_guard lock(mutex);
        if (!heard) {
            state.SkipWithError("the clicked track never sounded");
            break;
        }
        // The block's own start can lie before the click: the period was already running.
        const double seconds
            = std::max(0.0, std::chrono::duration<double>(*heard - clicked).count());
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        want.clear();
        track = 5 - track;
        // Plays on a while: a dry ring after the first sample shows as underruns.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["goal_ms"] = (kPeriodSeconds + 0.020) * 1000;
    state.counters["underruns"] = double(player.underruns());
}
BENCHMARK(BM_TrackClickToFirstSample)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Process CPU seconds per second of sound over 10 s played at the device's pace.
double cpuPerSecondPlaying(const std::function<void()>& start)
{
    PacedDevice device([](const std::vector<float>&, Clock::time_point) {});
    start();
    const double cpu0 = processCpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return (processCpuSeconds() - cpu0) / wall;
}

void BM_CpuWhilePlaying(benchmark::State& state)
{
    const int seconds = 12;
    const discimage::Image image = discimage::make(g_dir->path(), "cpu", { { 75 * seconds } });
    double wav = 0, cd = 0;
    uint64_t underruns = 0;
    for (auto _ : state) {
        {
            const std::vector<float> frames = image.expected(1, 0, std::size_t(44100 * seconds));
            std::vector<uint8_t> bytes;
            for (float v : frames)
                audiotest::putS16(bytes, int(std::lround(v * 32768.0f)));
            auto buffer = audiotest::makeBuffer(audiotest::pcm(2, 44100, 16), bytes);
            wav = cpuPerSecondPlaying([&] { buffer->play(false); });
        }
        {
            cdaudio::CdPlayer player(cdaudio::CdPlayer::Output::Manual);
            player.open(image.path);
            cd = cpuPerSecondPlaying([&] { player.play(); });
            underruns = player.underruns();
        }
    }
    state.counters["wav_cpu_percent"] = wav * 100;
    state.counters["cd_cpu_percent"] = cd * 100;
    state.counters["cd_over_wav"] = wav > 0 ? cd / wav : 0;
    state.counters["cd_underruns"] = double(underruns);
}
BENCHMARK(BM_CpuWhilePlaying)->Iterations(1)->Unit(benchmark::kSecond);

// A 74-minute disc of 99 tracks in each image form (the sound a hole in the file, so the
// files cost no disk), made once.
const discimage::Image& fullDisc(discimage::Form form)
{
    static std::map<discimage::Form, discimage::Image> made;
    auto it = made.find(form);
    if (it == made.end()) {
        std::vector<discimage::Track> tracks(
            99, discimage::Track { 74 * 60 * 75 / 99, true, true });
        it = made.emplace(form,
                     discimage::make(g_dir->path(), std::string("full_") + discimage::nameOf(form),
                         tracks, form))
                 .first;
    }
    return it->second;
}

constexpr discimage::Form kForms[]
    = { discimage::Form::Cue, discimage::Form::Toc, discimage::Form::Nero };

// Opening an image and reading its table of contents, as a click on the CD window's start does.
void BM_OpenImage(benchmark::State& state)
{
    const discimage::Form form = kForms[state.range(0)];
    const std::string path = fullDisc(form).path;
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<cdaudio::Disc> disc = cdaudio::openDisc(path, error);
        if (!disc || !disc->readToc()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetLabel(discimage::nameOf(form));
}
BENCHMARK(BM_OpenImage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_OpenImageLibcdio(benchmark::State& state)
{
    static const driver_id_t drivers[] = { DRIVER_BINCUE, DRIVER_CDRDAO, DRIVER_NRG };
    const discimage::Form form = kForms[state.range(0)];
    const std::string path = fullDisc(form).path;
    cdio_log_set_handler([](cdio_log_level_t, const char[]) {});
    // libcdio reads a .toc's file names from the working folder.
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(g_dir->path());
    for (auto _ : state) {
        CdIo_t* cdio = cdio_open(path.c_str(), drivers[state.range(0)]);
        if (!cdio || cdio_get_num_tracks(cdio) != 99) {
            state.SkipWithError("libcdio cannot open it");
            break;
        }
        cdio_destroy(cdio);
    }
    std::filesystem::current_path(here);
    state.SetLabel(discimage::nameOf(form));
}
BENCHMARK(BM_OpenImageLibcdio)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Sectors read one at a time in order, as the reader thread reads them; a disc plays 75 a
// second.
void BM_ReadSectors(benchmark::State& state)
{
    const discimage::Form form = kForms[state.range(0)];
    std::string error;
    std::unique_ptr<cdaudio::Disc> disc = cdaudio::openDisc(fullDisc(form).path, error);
    int16_t frames[2 * cdaudio::kFramesPerSector];
    int32_t lba = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(disc->readSector(lba, frames));
        lba = (lba + 1) % 300000;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(discimage::nameOf(form));
}
BENCHMARK(BM_ReadSectors)->DenseRange(0, 2);

void BM_ReadSectorsLibcdio(benchmark::State& state)
{
    const std::string path = fullDisc(discimage::Form::Cue).path;
    CdIo_t* cdio = cdio_open(path.c_str(), DRIVER_BINCUE);
    uint8_t raw[2352];
    int32_t lba = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cdio_read_audio_sectors(cdio, raw, lba, 1));
        lba = (lba + 1) % 300000;
    }
    cdio_destroy(cdio);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("cue");
}
BENCHMARK(BM_ReadSectorsLibcdio);

} // namespace

int main(int argc, char** argv)
{
    testsupport::TempDir dir("sonavo-cd-bench");
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
