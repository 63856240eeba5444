// The output engine alone playing one 16-bit PCM WAV file, so that a recorder at the sound
// server (onset.c) can time its first sound and account its CPU, beside another player.
//
//   sonavo_bench_play FILE.wav [--period FRAMES] [--after-idle] [--repeat N] [--linger SEC]
//                     [--control volume|stop] [--pidfile PIDFILE]
//
// Plain: opens the engine, plays the file once and exits when it has ended. --after-idle:
// opens the engine, plays nothing, and plays the file when SIGUSR1 comes (onset's -t/-c
// trigger, `kill -USR1 $(cat PIDFILE)` with --pidfile PIDFILE); sent after the idle timeout,
// that times the first play after an idle spell.
// --repeat N plays it N times in a row; --linger SEC stays SEC seconds after the last play
// (for the idle cost). Prints the device period it was granted on stderr, and for each play
// how far the position the buffer reports fell behind the time since the play.
// --control volume: plays the file looped at silence (-100 dB) and turns the volume up to 0 dB
// when SIGUSR1 comes, so onset's onset_trig_ms is the time from the control to its sound;
// --control stop: plays it looped at 0 dB and stops it at SIGUSR1, so the sound's end minus
// trig_ms (onset_lo_ms + sound_ms - trig_ms) is the time from a Stop to silence. The signal
// is taken by sigwait() on the main thread, as an input event is by the window's thread.

#include "platform/audio/Engine.h"
#include "platform/audio/StaticBuffer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_triggered = 0;

uint32_t le(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The format and sample bytes of a RIFF/WAVE file; false when it holds no fmt and data chunk.
bool readWave(const char* path, audio::WaveFormat& format, std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> file;
    if (std::FILE* f = std::fopen(path, "rb")) {
        std::fseek(f, 0, SEEK_END);
        file.resize(std::size_t(std::max(0L, std::ftell(f))));
        std::rewind(f);
        file.resize(std::fread(file.data(), 1, file.size(), f));
        std::fclose(f);
    }
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) || std::memcmp(&file[8], "WAVE", 4))
        return false;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const uint8_t* chunk = &file[at];
        const std::size_t size = std::min<std::size_t>(le(chunk + 4, 4), file.size() - at - 8);
        if (!std::memcmp(chunk, "fmt ", 4) && size >= 16) {
            format = { uint16_t(le(chunk + 8, 2)), uint16_t(le(chunk + 10, 2)), le(chunk + 12, 4),
                uint16_t(le(chunk + 20, 2)), uint16_t(le(chunk + 22, 2)) };
            haveFormat = true;
        } else if (!std::memcmp(chunk, "data", 4) && haveFormat) {
            samples.assign(chunk + 8, chunk + 8 + size);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
            "usage: %s FILE.wav [--period FRAMES] [--after-idle] [--repeat N] [--linger SEC]\n",
            argv[0]);
        return 2;
    }
    bool afterIdle = false;
    const char* control = nullptr;
    int repeat = 1;
    int linger = 0;
    audio::Engine& engine = audio::Engine::instance();
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--period") && i + 1 < argc)
            engine.setPeriodFrames(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--after-idle"))
            afterIdle = true;
        else if (!std::strcmp(argv[i], "--pidfile") && i + 1 < argc) {
            if (std::FILE* f = std::fopen(argv[++i], "w")) {
                std::fprintf(f, "%d\n", int(getpid()));
                std::fclose(f);
            }
        } else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--linger") && i + 1 < argc)
            linger = std::max(0, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--control") && i + 1 < argc)
            control = argv[++i];
    }
    if (control && std::strcmp(control, "volume") && std::strcmp(control, "stop")) {
        std::fprintf(stderr, "--control takes volume or stop\n");
        return 2;
    }
    audio::WaveFormat format;
    std::vector<uint8_t> samples;
    if (!readWave(argv[1], format, samples)) {
        std::fprintf(stderr, "%s: not a WAV file this bench reads\n", argv[1]);
        return 1;
    }
    std::signal(SIGUSR1, [](int) { g_triggered = 1; });
    // Blocked before the engine's threads start, so that they inherit the mask and the
    // signal waits for sigwait().
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    if (control)
        pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    if (!engine.open()) {
        std::fprintf(stderr, "no sound output\n");
        return 1;
    }
    std::fprintf(
        stderr, "period %d frames at %d Hz\n", engine.periodFrames(), engine.format().rate);
    auto buffer = audio::StaticBuffer::create(format, samples.size());
    audio::StaticBuffer::Regions regions;
    if (!buffer || !buffer->lock(0, samples.size(), regions)) {
        std::fprintf(stderr, "cannot make a buffer for this format\n");
        return 1;
    }
    std::memcpy(regions.first, samples.data(), regions.firstSize);
    buffer->unlock(regions);

    if (control) {
        const bool volumeUp = !std::strcmp(control, "volume");
        buffer->setVolume(volumeUp ? audio::StaticBuffer::kVolumeMin : 0);
        if (!buffer->play(true))
            return 1;
        int signal = 0;
        sigwait(&usr1, &signal);
        if (volumeUp)
            buffer->setVolume(0);
        else
            buffer->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(volumeUp ? 300 : 100));
        std::this_thread::sleep_for(std::chrono::seconds(linger));
        engine.close();
        return 0;
    }
    if (afterIdle) {
        while (!g_triggered)
            pause();
        std::fprintf(
            stderr, "device was %s at the trigger\n", engine.isRunning() ? "running" : "suspended");
    }
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < repeat; ++i) {
        const Clock::time_point start = Clock::now();
        if (!buffer->play(false))
            return 1;
        // How far the reported position falls behind the time the sound has played, at
        // worst, and for how long at most it stands still.
        double behindMs = 0, stillMs = 0;
        std::size_t lastPosition = 0;
        Clock::time_point lastMove = start;
        while (buffer->isPlaying()) { // as often as sdlmin.c looks
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const Clock::time_point now = Clock::now();
            const std::size_t position = buffer->position();
            const double elapsedMs = std::chrono::duration<double, std::milli>(now - start).count();
            const double playedMs = 1000.0 * double(position / format.blockAlign) / format.rate;
            if (position != lastPosition) {
                lastPosition = position;
                lastMove = now;
            } else if (buffer->isPlaying()) {
                stillMs = std::max(
                    stillMs, std::chrono::duration<double, std::milli>(now - lastMove).count());
            }
            if (buffer->isPlaying())
                behindMs = std::max(behindMs, elapsedMs - playedMs);
        }
        std::fprintf(stderr,
            "position: at most %.0f ms behind the time played, still for %.0f ms\n", behindMs,
            stillMs);
    }
    // Let the device's own buffer play out before the device closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(linger));
    engine.close();
    return 0;
}
