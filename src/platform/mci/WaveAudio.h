#pragma once
// The waveaudio device: any WAV that libsndfile reads, decoded whole at open into stereo
// float and resampled to the device rate while it plays (speexdsp, bypassed at equal rates).

#include "platform/audio/Source.h"
#include "platform/mci/Device.h"
#include "platform/mci/SpscRing.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

typedef struct SpeexResamplerState_ SpeexResamplerState;

namespace mci {

class WaveSource final : public audio::Source {
public:
    struct Command {
        enum Kind : uint8_t { Play, Stop } kind = Stop;
        uint32_t serial = 0;
        int64_t from = 0; // source frames; Stop: where to stand, or -1 to stay
        int64_t to = 0;
    };

    // `samples` is interleaved stereo at `fileRate`; `deviceRate` is what mix() is given.
    WaveSource(const std::vector<float>& samples, int fileRate, int deviceRate);
    ~WaveSource() override;

    bool post(const Command& command) { return m_commands.push(command); }
    int deviceRate() const { return m_deviceRate; }
    int64_t positionFrame() const { return m_position.load(std::memory_order_acquire); }
    uint32_t appliedSerial() const { return m_applied.load(std::memory_order_acquire); }
    uint32_t endedSerial() const { return m_ended.load(std::memory_order_acquire); }

    void mix(float* out, std::size_t frames, int deviceRate) noexcept override;

private:
    static constexpr std::size_t kChunk = 512;
    void apply(const Command& c) noexcept;
    void publishPosition() noexcept;

    const std::vector<float>& m_samples;
    const int64_t m_frames;
    const int m_deviceRate;
    SpeexResamplerState* m_resampler = nullptr; // null when the rates are equal
    int64_t m_latency = 0; // the resampler's input latency in frames
    SpscRing<Command, 16> m_commands;

    bool m_playing = false;
    uint32_t m_serial = 0;
    int64_t m_fed = 0; // source frames given to the resampler (or copied)
    int64_t m_flushed = 0; // silent frames fed after `to`
    int64_t m_from = 0;
    int64_t m_to = 0;
    float m_scratch[2 * kChunk];
    float m_zeros[2 * kChunk] = {};

    std::atomic<int64_t> m_position { 0 };
    std::atomic<uint32_t> m_applied { 0 };
    std::atomic<uint32_t> m_ended { 0 };
};

class WaveAudioDevice final : public Device {
public:
    static std::unique_ptr<WaveAudioDevice> open(const std::string& path, int& error);
    ~WaveAudioDevice() override;

    int32_t lengthMs() const override { return m_lengthMs; }
    int32_t positionMs() const override;
    Mode mode() const override;
    int play(int32_t fromMs, int32_t toMs) override;
    int stop(int32_t atMs) override;
    int pause() override;
    int resume() override;
    bool takeEnded() override;

private:
    WaveAudioDevice(std::vector<float> samples, int rate);
    int ensureSource();
    bool renderEnded() const;
    int64_t frameOf(int32_t ms) const { return int64_t(ms) * m_rate / 1000; }

    std::vector<float> m_samples; // interleaved stereo
    int m_rate;
    int32_t m_lengthMs;
    std::unique_ptr<WaveSource> m_source;
    uint32_t m_serial = 0;
    Mode m_mode = Mode::Stopped;
    int32_t m_requestedMs = 0;
    int32_t m_toMs = 0;
};

} // namespace mci
