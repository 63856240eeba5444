// "/ALL" in figures, on page-cached files made here: for a FLAC, an Ogg Vorbis and (where lame
// is installed) an MP3 of `seconds` seconds of 44.1 kHz stereo, the time decodeSoundFile takes
// beside `sndfile-convert` to a WAV in a temporary folder (medians of 5); the memory a decode
// takes beyond its decoded size (resident set sampled every millisecond); and, for the FLAC, a
// click on its row (the player with no window, the engine rendered by hand) to its first sample,
// beside the time libsndfile takes to decode its first 128 KiB.
#include "support/ResidentMemory.h"

#include "platform/audio/Engine.h"
#include "playback/Player.h"
#include "wave/SoundDecoder.h"

#include <QCoreApplication>

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

template <typename F> double median5(F run)
{
    std::vector<double> t;
    for (int i = 0; i < 5; ++i)
        t.push_back(run());
    std::sort(t.begin(), t.end());
    return t[2];
}

// Something like music: a few drifting partials and a little noise, so the encoders work.
std::vector<short> music(int frames)
{
    std::vector<short> s(std::size_t(frames) * 2);
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0, 0.02);
    for (int f = 0; f < frames; ++f) {
        const double t = double(f) / 44100;
        for (int c = 0; c < 2; ++c) {
            double v = noise(gen);
            for (int k = 1; k <= 5; ++k)
                v += 0.12 / k
                    * std::sin(2 * std::numbers::pi * (110.0 * k + c + 3 * std::sin(t)) * t);
            s[std::size_t(2 * f + c)] = short(std::clamp(v, -1.0, 1.0) * 32000);
        }
    }
    return s;
}

bool writeSound(const fs::path& path, int format, const std::vector<short>& s)
{
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // In blocks: libvorbis's encoder faults on one write of minutes of sound.
    bool ok = true;
    const sf_count_t frames = sf_count_t(s.size() / 2);
    for (sf_count_t at = 0; ok && at < frames; at += 4096) {
        const sf_count_t n = std::min<sf_count_t>(4096, frames - at);
        ok = sf_writef_short(file, s.data() + 2 * at, n) == n;
    }
    sf_close(file);
    return ok;
}

void warm(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), std::streamsize(block.size()))) { }
}

// The largest resident set seen while `run` runs, sampled every millisecond.
template <typename F> long peakKiBDuring(F run)
{
    std::atomic<bool> done { false };
    std::atomic<long> peak { testsupport::residentKiB() };
    std::thread sampler([&] {
        while (!done.load()) {
            peak.store(std::max(peak.load(), testsupport::residentKiB()));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    run();
    peak.store(std::max(peak.load(), testsupport::residentKiB()));
    done.store(true);
    sampler.join();
    return peak.load();
}

// Open and decode of the first 128 KiB of samples: what a play that starts early would wait for.
double firstBlockMs(const fs::path& path)
{
    return median5([&] {
        const auto t0 = Clock::now();
        SF_INFO info {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        std::vector<short> block(0x20000 / 2);
        sf_readf_short(file, block.data(), sf_count_t(block.size()) / info.channels);
        sf_close(file);
        return msSince(t0);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 180;
    const fs::path dir
        = fs::temp_directory_path() / ("sonavo-bench-allformats-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<short> samples = music(seconds * 44100);

    struct Case {
        const char* name;
        fs::path path;
        bool made;
    };
    std::vector<Case> cases {
        { "FLAC", dir / "long.flac",
            writeSound(dir / "long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, samples) },
        { "Ogg Vorbis", dir / "long.ogg",
            writeSound(dir / "long.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, samples) },
    };
    if (std::system("command -v lame >/dev/null 2>&1") == 0
        && writeSound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples)) {
        const std::string command = "lame --quiet -b 192 '" + (dir / "source.wav").string() + "' '"
            + (dir / "long.mp3").string() + "'";
        cases.push_back({ "MP3", dir / "long.mp3", std::system(command.c_str()) == 0 });
        fs::remove(dir / "source.wav");
    }
    const bool haveConvert = std::system("command -v sndfile-convert >/dev/null 2>&1") == 0;

    std::printf("%d s of 44.1 kHz stereo; medians of 5, page-cached files\n", seconds);
    std::printf("%-11s %10s %12s %14s %7s %16s\n", "format", "file MiB", "decode ms", "convert ms",
        "ratio", "over decoded MiB");
    for (const Case& c : cases) {
        if (!c.made) {
            std::printf("%-11s (could not be written)\n", c.name);
            continue;
        }
        warm(c.path);
        long over = 0;
        bool first = true;
        const double decode = median5([&] {
            WaveLoad found;
            std::optional<SoundFill> fill;
            const long before = testsupport::residentKiB();
            double ms = 0;
            const long peak = peakKiBDuring([&] {
                const auto t0 = Clock::now();
                if (decodeSoundFile(c.path.string(), found, fill) != LoadResult::Ok)
                    std::fprintf(stderr, "%s: decode failed\n", c.name);
                ms = msSince(t0);
            });
            // The first decode only: later ones reuse the memory the allocator kept.
            if (first)
                over = peak - before - long(fill ? fill->size() / 1024 : 0);
            first = false;
            return ms;
        });
        double convert = -1;
        if (haveConvert) {
            const std::string command = "sndfile-convert -pcm16 '" + c.path.string() + "' '"
                + (dir / "converted.wav").string() + "'";
            convert = median5([&] {
                const auto t0 = Clock::now();
                if (std::system(command.c_str()) != 0)
                    std::fprintf(stderr, "%s: sndfile-convert failed\n", c.name);
                const double ms = msSince(t0);
                fs::remove(dir / "converted.wav");
                return ms;
            });
        }
        std::printf("%-11s %10.1f %12.1f %14.1f %7.2f %16.1f\n", c.name,
            double(fs::file_size(c.path)) / (1 << 20), decode, convert,
            convert > 0 ? convert / decode : 0.0, double(over) / 1024);
    }

    // A click on the FLAC's row to its first sample in the mixer's output: the load on its
    // own thread, then the engine's next period (rendered here at once; a device adds up to
    // one period of its own).
    const Case& flac = cases.front();
    constexpr int kPeriod = audio::Engine::kDefaultPeriodFrames;
    Player player({ .mediaLayerOnly = false, .baseDir = dir.string() + "/" });
    const SoundEntry entry { flac.path.string(), SoundKind::Decoded };
    std::vector<float> out(2 * kPeriod);
    const double click = median5([&] {
        player.stop();
        player.setLoadedRow(-1);
        const auto t0 = Clock::now();
        player.playEntry(0, &entry);
        while (player.isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (;;) {
            audio::Engine::instance().render(out, 44100);
            if (std::any_of(out.begin(), out.end(), [](float v) { return v != 0; }))
                break;
        }
        return msSince(t0);
    });
    const double periodMs = 1000.0 * kPeriod / 44100;
    const double first = firstBlockMs(flac.path);
    std::printf("FLAC click to first sample: %.1f ms (+ up to one %.1f ms period at a device); "
                "its first 128 KiB decode in %.2f ms, so the goal is %.1f ms\n",
        click, periodMs, first, first + periodMs);
    fs::remove_all(dir);
    return 0;
}
