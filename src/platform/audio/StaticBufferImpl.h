#pragma once
// What a StaticBuffer's two sides share: the controls in StaticBuffer.cpp run on the main
// thread, the mixer in StaticBufferMix.cpp on the audio thread. Each member says which
// thread writes it.

#include "platform/audio/Resampler.h"
#include "platform/audio/StaticBuffer.h"

#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

namespace audio {

struct StaticBuffer::Impl {
    // Sizes of the mixer's scratch buffers, allocated by create() so mix() never does.
    static constexpr std::size_t kChunk = 256; // output frames per resampler call
    static constexpr std::size_t kChunkIn = 4096; // input frames per resampler call

    // Set by create(), then read only. The samples are written through lock() while the
    // buffer is detached from the engine, so never while the mixer reads them.
    WaveFormat format;
    std::size_t bytes = 0;
    int64_t frames = 0;
    int channels = 0; // of the data
    int rsChannels = 0; // of the resampler: 1 for mono, else 2 (after the downmix)
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], FreeDeleter> data;
    std::vector<float> downmixLeft, downmixRight; // per data channel, more than two only

    // Main thread only.
    bool locked = false;
    Regions lockRegions;
    bool attached = false;
    // Byte ranges no lock has handed out yet. They are set to silence when the buffer is
    // first played, so a fill that covers the whole buffer writes its memory only once.
    std::vector<std::pair<std::size_t, std::size_t>> unset;

    // Written by the main thread, read by the audio thread.
    std::atomic<int32_t> volume { 0 };
    std::atomic<int32_t> pan { 0 };
    std::atomic<int32_t> rate { 0 };
    std::atomic<bool> looping { false };
    // Bit 0: playing. The rest counts play/stop commands, so a restart between two
    // callbacks is seen. The audio thread clears bit 0 at a one-shot end by a CAS.
    std::atomic<uint32_t> run { 0 };
    // Frame, -1 = none. The audio thread takes a request and sets it back to -1 by a CAS.
    std::atomic<int64_t> seekRequest { -1 };

    // Built by the main thread the first time a rate other than the device's is asked for,
    // and published to the mixer through builtResampler before that rate. Most sounds never
    // need one.
    std::unique_ptr<Resampler> ownedResampler;
    std::atomic<Resampler*> builtResampler { nullptr };
    uint32_t builtIn = 0, builtOut = 0; // the rates it was built for, written before it

    // Written by the audio thread, read by the main thread.
    std::atomic<int64_t> cursor { 0 }; // the mixer's read position in frames

    // Audio thread only.
    Resampler* resampler = nullptr; // builtResampler, once the mixer has seen it
    uint32_t rsIn = 0, rsOut = 0; // rates the resampler is set to
    uint32_t seenRun = 0;
    bool active = false;
    bool loopNow = false;
    bool resampling = false;
    bool needReset = true;
    int64_t read = 0; // next input frame to feed; may run past the end (one-shot tail)
    int64_t floor = 0; // the cursor never goes below the frame of the last reset
    int32_t seenVolume = 0, seenPan = 0, seenRate = 0;
    float gainL = 1.0f, gainR = 1.0f, targetL = 1.0f, targetR = 1.0f, stepL = 0, stepR = 0;
    int gainRamp = 0;
    int32_t curRate = 0, rateFrom = 0, rateTo = 0;
    int rateStep = 0, rateStepLeft = 0; // steps done, output frames to the next step
    std::vector<float> in, out, mixed;

    // Main thread: builds the resampler unless `rate` is the device's or it exists. False
    // only when it cannot be built.
    bool needResampler(int32_t rate);
    void forget(std::size_t offset, std::size_t bytes); // no longer unset
    void silenceUnset();

    // The mixer, all on the audio thread (StaticBufferMix.cpp).

    // Adds `frames_` frames at `deviceRate` to `dst`.
    void mix(float* dst, std::size_t frames_, int deviceRate);

    float sample(const uint8_t* p) const;
    // `count` frames from `frame` (inside the data) as `outChannels` (1 or 2) floats.
    void convert(int64_t frame, std::size_t count, float* dst, int outChannels) const;
    // Input for the resampler from virtual frame `v`: cyclic when looping, else silence
    // outside the data.
    void fillInput(int64_t v, std::size_t n, float* dst) const;

    // Input frames the resampler needs beyond the one it sounds; 0 in the bypass.
    int64_t lookahead() const;
    // Input frames fed that have not sounded yet; 0 in the bypass.
    int64_t delay() const;
    // Unwrapped: may lie past the end while a one-shot tail plays out.
    int64_t rawCursor() const;
    int64_t publicCursor() const;

    void computeTargets(int32_t vol, int32_t p);
    void snapControls();
    void followControls();
    void advanceRate();
    void applyGains(const float* src, std::size_t n, float* dst);

    // Straight from the data at the device rate; fewer than n frames when a one-shot ends.
    std::size_t produceDirect(float* dst, std::size_t n);
    std::size_t produceResampled(float* dst, std::size_t n, int deviceRate);
    // Brings the resampler (or its bypass) in line with the current rate.
    void chooseMode(int deviceRate);
    void endOneShot(uint32_t runSeen);
};

} // namespace audio
