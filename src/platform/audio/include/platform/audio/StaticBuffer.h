#pragma once
// A static sound buffer: the whole PCM sound in our own memory, filled once through
// lock()/unlock() and mixed by the output engine with volume, pan and playback rate.
//
// Every member except mix() is for the main thread. Values it changes reach the audio
// callback through atomics; the buffer attaches itself to Engine::instance() when first
// played and detaches in its destructor.

#include "platform/audio/Source.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio {

// The fields of a WAV format chunk the buffer needs.
struct WaveFormat {
    uint16_t formatTag = 0; // 1 = PCM
    uint16_t channels = 0;
    uint32_t rate = 0; // frames per second
    uint16_t blockAlign = 0; // bytes per frame
    uint16_t bitsPerSample = 0; // 8 (unsigned) or 16 (signed little-endian)
};

// Why create() refused a format; None when it accepts it.
enum class CreateError {
    None,
    FormatTag, // not PCM (1)
    BitsPerSample, // not 8 or 16
    Channels, // no channels
    BlockAlign, // not channels * bits / 8
    Rate, // zero
    Size, // below one frame
};

class StaticBuffer final : public Source {
public:
    // Two regions as a lock yields them; the second is empty unless the lock wraps.
    struct Regions {
        void* first = nullptr;
        std::size_t firstSize = 0;
        void* second = nullptr;
        std::size_t secondSize = 0;
    };

    // Ranges of the controls; values outside are clamped.
    static constexpr int32_t kVolumeMin = -10000; // hundredths of a dB; silence
    static constexpr int32_t kVolumeMax = 0;
    static constexpr int32_t kPanMin = -10000; // left only
    static constexpr int32_t kPanMax = 10000; // right only
    static constexpr int32_t kRateMin = 100; // Hz
    static constexpr int32_t kRateMax = 100000;

    // What create() would say about this format and size.
    static CreateError check(const WaveFormat& format, std::size_t bytes);
    // A stopped, silent-filled buffer at position 0 with volume 0, pan 0 and the format's
    // own rate; null when check() refuses.
    static std::unique_ptr<StaticBuffer> create(const WaveFormat& format, std::size_t bytes);

    ~StaticBuffer() override;
    StaticBuffer(const StaticBuffer&) = delete;
    StaticBuffer& operator=(const StaticBuffer&) = delete;

    const WaveFormat& format() const;
    std::size_t size() const; // bytes

    // Yields the bytes [offset, offset + bytes) to write, wrapping round the end into the
    // second region. False when already locked, offset is outside the buffer or bytes is 0
    // or more than the buffer holds. Fill while stopped; the mixer reads the memory as is.
    bool lock(std::size_t offset, std::size_t bytes, Regions& regions);
    // False unless `regions` are those of the open lock.
    bool unlock(const Regions& regions);

    void setVolume(int32_t hundredthsDb);
    int32_t volume() const;
    void setPan(int32_t pan);
    int32_t pan() const;
    void setRate(int32_t hz);
    int32_t frequency() const;

    // Plays from the current position, looped or once. On a playing buffer it only
    // switches looping, without a jump. False when the sound engine cannot take it.
    bool play(bool looping);
    void stop(); // keeps the position
    // False once a one-shot sound has reached its end (its position is then 0 again).
    bool isPlaying() const;
    bool isLooping() const;

    // The mixer's read position in bytes, a whole number of frames.
    std::size_t position() const;
    // Moves the read position, rounded down to a whole frame and kept inside the buffer.
    void setPosition(std::size_t bytes);

    // Audio thread: adds this buffer's sound to `out`.
    void mix(float* out, std::size_t frames, int deviceRate) noexcept override;
    // Audio thread: playing, as the mixer left it.
    bool busy() const noexcept override;

    struct Impl;

private:
    explicit StaticBuffer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace audio
