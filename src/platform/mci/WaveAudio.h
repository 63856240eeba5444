#pragma once
// The waveaudio device: any WAV that libsndfile reads, decoded ahead of the play on a reader
// thread into stereo float and resampled to the device rate while it plays (the engine's
// stream resampler, a copy at equal rates). Memory stays bounded whatever the file's size.

#include "SourceDevice.h"
#include "platform/audio/StreamResampler.h"
#include "platform/wavestream/WaveStream.h"

#include <memory>
#include <string>

namespace mci {

using wavestream::WaveStream;

// What the UI side posts to WaveSource.
struct WaveCommand {
    enum Kind : uint8_t { Play, Stop } kind = Stop;
    uint32_t serial = 0;
    int64_t from = 0; // source frames; Stop: where to stand, or -1 to stay
    int64_t to = 0;
    uint32_t epoch = 0; // Play: the stream's reading that holds the frames from `from` on
};

// The render side; it counts its position in the file's frames.
class WaveSource final : public CommandedSource<WaveCommand, 16> {
public:
    using Command = WaveCommand;

    // `stream` holds `frames` frames at `fileRate`; `deviceRate` is what mix() is given.
    WaveSource(WaveStream& stream, int64_t frames, int fileRate, int deviceRate);
    ~WaveSource() override;

    void mix(float* out, std::size_t frames, int deviceRate) noexcept override;
    bool busy() const noexcept override { return m_playing; }

private:
    void apply(const Command& c) noexcept;
    void reportPosition() noexcept;
    // Copies up to `frames` decoded frames from m_fed on, at most up to m_to, into `dst`; 0
    // when there are none yet. Moves m_to to m_fed when the file turns out to end there.
    std::size_t pull(float* dst, std::size_t frames) noexcept;

    WaveStream& m_stream;
    const int64_t m_frames;
    const int m_deviceRate;
    audio::StreamResampler m_resampler;

    bool m_playing = false;
    uint32_t m_epoch = 0;
    int64_t m_fed = 0; // source frames taken from the stream
    int64_t m_from = 0;
    int64_t m_to = 0;
};

class WaveAudioDevice final : public SourceDevice {
public:
    static std::unique_ptr<WaveAudioDevice> open(const std::string& path, Error& error);
    ~WaveAudioDevice() override;

    int32_t lengthMs() const override { return m_lengthMs; }

private:
    WaveAudioDevice(std::unique_ptr<WaveStream> stream, int64_t frames, int rate);
    ReportingSource* makeSource(int deviceRate) override;
    bool postPlay(uint32_t serial, int32_t fromMs, int32_t toMs) override;
    bool postStop(uint32_t serial, int32_t atMs) override;
    int64_t frameOf(int32_t ms) const { return int64_t(ms) * m_rate / 1000; }

    std::unique_ptr<WaveStream> m_stream;
    int64_t m_frames;
    int m_rate;
    int32_t m_lengthMs;
    std::unique_ptr<WaveSource> m_source; // made and attached at the first play
};

} // namespace mci
