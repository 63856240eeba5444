// On page-cached files, in one run: a click on a WAV row of the real window (offscreen) to the
// first frame the window renders after the load, loadWaveFile alone, and the plainest ways to
// get a file's bytes into fresh memory (a 128 KiB-block pread, and mmap with a copy); and the
// frames between the player's playEntry of a loaded entry and its first sample in the mixer's
// output.
#include "PlayerRig.h"
#include "support/WavWriter.h"

#include "app/CommandLine.h"
#include "platform/audio/Engine.h"
#include "playback/Player.h"
#include "ui/MainWindow.h"
#include "wave/SoundOutput.h"
#include "wave/WaveReader.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTest>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <utility>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path kFolder = fs::path("/tmp") / ("sonavo-bench-wave-" + std::to_string(getpid()));

// A 16-bit stereo file of `mib` MiB, written once and read once so it is in the page cache.
std::string benchFile(int mib)
{
    const fs::path path = kFolder / (std::to_string(mib) + ".wav");
    if (!fs::exists(path)) {
        fs::create_directories(kFolder);
        const uint32_t dataBytes = uint32_t(mib) * 1024 * 1024 - 44;
        Bytes header = riff({ fmtChunk(1, 2, 44100, 16) });
        tag(header, "data");
        put32(header, dataBytes);
        const uint32_t riffSize = uint32_t(header.size() - 8 + dataBytes);
        for (int i = 0; i < 4; ++i)
            header[4 + i] = uint8_t(riffSize >> (8 * i));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 131);
        for (uint32_t left = dataBytes; left > 0;) {
            const uint32_t n = std::min<uint32_t>(left, uint32_t(block.size()));
            out.write(block.data(), n);
            left -= n;
        }
        out.close();
        std::ifstream warm(path, std::ios::binary);
        while (warm.read(block.data(), std::streamsize(block.size()))) { }
    }
    return path.string();
}

// The file opened as the plain reads below open it, and its size.
std::pair<int, size_t> openForRead(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    struct stat info;
    fstat(fd, &info);
    return { fd, size_t(info.st_size) };
}

void BM_LoadWaveFile(benchmark::State& st)
{
    const std::string path = benchFile(int(st.range(0)));
    SoundOutput output(false);
    for (auto _ : st) {
        WaveLoad found;
        if (loadWaveFile(path, output, found) != LoadResult::Ok)
            st.SkipWithError("load failed");
        output.dropSoundBuffer();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(fs::file_size(path)));
}

void BM_PlainMappedCopy(benchmark::State& st)
{
    const std::string path = benchFile(int(st.range(0)));
    for (auto _ : st) {
        const auto [fd, size] = openForRead(path);
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        madvise(map, size, MADV_SEQUENTIAL);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
        const auto* from = static_cast<const uint8_t*>(map);
        for (size_t done = 0; done < size; done += 0x20000)
            std::memcpy(copy.get() + done, from + done, std::min<size_t>(0x20000, size - done));
        benchmark::DoNotOptimize(copy.get());
        munmap(map, size);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(fs::file_size(path)));
}

void BM_PlainRead(benchmark::State& st)
{
    const std::string path = benchFile(int(st.range(0)));
    for (auto _ : st) {
        const auto [fd, size] = openForRead(path);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
        for (size_t done = 0; done < size;) {
            const ssize_t n
                = pread(fd, copy.get() + done, std::min<size_t>(0x20000, size - done), off_t(done));
            if (n <= 0)
                break;
            done += size_t(n);
        }
        close(fd);
        benchmark::DoNotOptimize(copy.get());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(fs::file_size(path)));
}

// The window as the user has it (offscreen, no sound device): a folder of a tiny file and the
// file of `mib` MiB; each iteration clicks the tiny row, untimed, then the big one, timed up
// to the first frame rendered after the load has started the sound (the loading box and gauge
// included where the load lasts long enough to show them).
void BM_ClickToFrameInWindow(benchmark::State& st)
{
    const std::string big = benchFile(int(st.range(0)));
    const fs::path folder = kFolder / ("window-" + std::to_string(st.range(0)));
    fs::create_directories(folder);
    if (!fs::exists(folder / "b big.wav"))
        fs::create_hard_link(big, folder / "b big.wav");
    writeFile(folder / "a tiny.wav", pcmFile(2, 44100, 16, sine16(441, 2, 44100, 1000)));
    MainWindow window(parseCommandLine({ "/SORT", folder.string() }));
    window.show();
    auto* list = window.findChild<QListWidget*>(QStringLiteral("soundList"));
    if (!list || !QTest::qWaitForWindowExposed(&window)) {
        st.SkipWithError("window not shown");
        return;
    }
    QWidget* rows = list->viewport();
    auto click = [&](int row) {
        QTest::mouseClick(rows, Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        // The load runs on its own thread; its end is an event that starts the sound.
        while (window.player().isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(); // the frame after the sound started
    };
    for (auto _ : st) {
        st.PauseTiming();
        click(0);
        st.ResumeTiming();
        click(1);
    }
    if (window.player().state().loadedRow != 1)
        st.SkipWithError("the big row did not load");
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(fs::file_size(big)));
}

BENCHMARK(BM_ClickToFrameInWindow)->Arg(4)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWaveFile)->Arg(4)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(4)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMappedCopy)->Arg(4)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);

// Frames of mixer output before the first sample of a restarted sound; no device is opened,
// so the mixer runs only when called here, one device period at a time.
void BM_PlayEntryToFirstSample(benchmark::State& st)
{
    constexpr int kPeriod = audio::Engine::kDefaultPeriodFrames;
    PlayerRig rig(
        { { "tone.wav", pcmFile(2, int(st.range(0)), 16, sine16(4000, 2, 44100, 1000)) } });
    rig.play("tone");
    std::vector<float> out(kPeriod * 2);
    double frames = 0;
    for (auto _ : st) {
        rig.play("tone");
        int first = -1;
        for (int block = 0; first < 0 && block < 8; ++block) {
            audio::Engine::instance().render(out, 44100);
            for (int f = 0; f < kPeriod && first < 0; ++f)
                if (out[2 * f] != 0 || out[2 * f + 1] != 0)
                    first = block * kPeriod + f;
        }
        if (first < 0)
            st.SkipWithError("no sound");
        frames = first;
    }
    st.counters["frames"] = frames;
    st.counters["period"] = kPeriod;
}

BENCHMARK(BM_PlayEntryToFirstSample)->Arg(44100)->Arg(22050)->Arg(48000);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window writes its settings when it closes: into the bench's own folder.
    fs::create_directories(kFolder / "config");
    qputenv("XDG_CONFIG_HOME",
        QFile::encodeName(QString::fromStdString((kFolder / "config").string())));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(kFolder);
    return 0;
}
