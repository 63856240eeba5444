// The mixer's cost per output frame, the resampler's THD+N, and the latency from play() to
// the first sample in the engine's output. No device: everything goes through render().

#include "AudioFixture.h"
#include "platform/audio/Resampler.h"

#include <benchmark/benchmark.h>
#include <speex/speex_resampler.h>

using namespace audiotest;

namespace {

constexpr int kDevice = 44100;
constexpr std::size_t kBlock = 512; // one device period

// Cost: a ten-second looped sound at `bufferRate` played at `playRate`. With `drag` the rate
// moves every block, as a slider drag does.
void mixCost(benchmark::State& state, uint32_t bufferRate, int32_t playRate, bool drag)
{
    auto b = makeBuffer(pcm(2, bufferRate, 16), sine16(bufferRate * 10, 997, bufferRate, 0.5));
    b->setRate(playRate);
    b->play(true);
    std::vector<float> out(kBlock * 2);
    int32_t rate = playRate;
    for (auto _ : state) {
        if (drag) {
            rate = rate >= 52000 ? 40000 : rate + 97;
            b->setRate(rate);
        }
        audio::Engine::instance().render(out, kDevice);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// THD+N of a 1 kHz tone (at its own rate) through the mixer, measured on the output tone.
double mixerThd(uint32_t bufferRate, int32_t playRate)
{
    auto b = makeBuffer(pcm(2, bufferRate, 16), sine16(bufferRate * 2, 1000, bufferRate, 0.5));
    b->setRate(playRate);
    b->play(true);
    renderFrames(8192, kDevice); // past the start
    const std::vector<float> out = renderFrames(32768, kDevice);
    b->stop();
    return thdPlusNoise(channel(out, 0), 1000.0 * playRate / bufferRate, kDevice);
}

// The same through speexdsp directly at another quality, in float, for comparison.
double speexThd(uint32_t inRate, uint32_t outRate, int quality)
{
    std::vector<float> in(inRate * 2);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = float(0.5 * std::sin(2 * std::numbers::pi * 1000 * double(i) / inRate));
    int err = 0;
    SpeexResamplerState* st = speex_resampler_init(1, inRate, outRate, quality, &err);
    speex_resampler_skip_zeros(st);
    std::vector<float> out(outRate * 2 + 100);
    spx_uint32_t inLen = spx_uint32_t(in.size()), outLen = spx_uint32_t(out.size());
    speex_resampler_process_float(st, 0, in.data(), &inLen, out.data(), &outLen);
    speex_resampler_destroy(st);
    const std::vector<float> mid(out.begin() + 8192, out.begin() + 8192 + 32768);
    return thdPlusNoise(mid, 1000, int(outRate));
}

void thd(benchmark::State& state)
{
    for (auto _ : state) { }
    state.counters["mixer_22050_to_44100_dB"] = mixerThd(22050, 22050);
    state.counters["mixer_48000_to_44100_dB"] = mixerThd(48000, 48000);
    state.counters["mixer_rate_0.5x_dB"] = mixerThd(44100, 22050);
    state.counters["mixer_rate_2x_dB"] = mixerThd(44100, 88200);
    for (int q : { 4, 5, 8, 10 }) {
        state.counters["speex_q" + std::to_string(q) + "_48000_to_44100_dB"]
            = speexThd(48000, 44100, q);
        state.counters["speex_q" + std::to_string(q) + "_88200_to_44100_dB"]
            = speexThd(88200, 44100, q);
    }
}

// Frames from play() to the sound's first sample in the next rendered block (the device adds
// at most one period before that block is asked for).
void latency(benchmark::State& state, uint32_t bufferRate)
{
    double frames = 0;
    for (auto _ : state) {
        auto b = makeBuffer(pcm(2, bufferRate, 16), stereo16(bufferRate, [](std::size_t) {
            return std::pair { 16384, 16384 };
        }));
        b->play(false);
        const std::vector<float> out = renderFrames(kBlock, kDevice);
        std::size_t first = 0;
        while (first < kBlock && std::fabs(out[2 * first]) < 0.1f)
            ++first;
        frames = double(first);
    }
    state.counters["frames_to_first_sample"] = frames;
    state.counters["device_period_frames"] = double(kBlock);
}

} // namespace

BENCHMARK_CAPTURE(mixCost, bypass, 44100, 44100, false);
BENCHMARK_CAPTURE(mixCost, buffer48000_on_44100, 48000, 48000, false);
BENCHMARK_CAPTURE(mixCost, rate_2x, 44100, 88200, false);
BENCHMARK_CAPTURE(mixCost, rate_100Hz, 44100, 100, false);
BENCHMARK_CAPTURE(mixCost, rate_100000Hz, 44100, 100000, false);
BENCHMARK_CAPTURE(mixCost, rate_drag_every_block, 48000, 48000, true);
BENCHMARK(thd)->Iterations(1);
BENCHMARK_CAPTURE(latency, bypass, 44100)->Iterations(20);
BENCHMARK_CAPTURE(latency, resampled_48000, 48000)->Iterations(20);

BENCHMARK_MAIN();

// speexdsp alone, for the share of the mixer's cost that is the resampler's own.
static void speexAlone(benchmark::State& state)
{
    int err = 0;
    SpeexResamplerState* st = speex_resampler_init(2, 48000, 44100, 5, &err);
    std::vector<float> in(4096 * 2, 0.25f), out(kBlock * 2);
    for (auto _ : state) {
        spx_uint32_t inLen = 600, outLen = kBlock;
        speex_resampler_process_interleaved_float(st, in.data(), &inLen, out.data(), &outLen);
        benchmark::DoNotOptimize(out.data());
    }
    speex_resampler_destroy(st);
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(speexAlone);
static void speexSetRate(benchmark::State& state)
{
    int err = 0;
    SpeexResamplerState* st = speex_resampler_init(2, 48000, 44100, 5, &err);
    uint32_t r = 48000;
    for (auto _ : state) {
        r = r == 48000 ? 48001 : 48000;
        speex_resampler_set_rate(st, r, 44100);
    }
    speex_resampler_destroy(st);
}
BENCHMARK(speexSetRate);
// Ours alone, the same way: what the mixer spends beyond it is conversion and gain.
static void resamplerAlone(benchmark::State& state)
{
    audio::Resampler r(2, audio::Resampler::maxRatio(100000, 8000));
    r.setRates(48000, 44100);
    std::vector<float> in(4096 * 2, 0.25f), out(kBlock * 2);
    for (auto _ : state) {
        std::size_t inLen = 600, outLen = kBlock;
        r.process(in.data(), inLen, out.data(), outLen);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(resamplerAlone);
