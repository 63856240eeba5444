#pragma once
// The player's sound output: the device and the one static buffer holding the WAV sound
// loaded last, over the audio engine. Main thread only. The buffer operations do nothing
// while no buffer is held.

#include "wave/WaveFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace audio {
class StaticBuffer;
}

// A new sound buffer filled away from the output (on a loading thread), which the output takes
// whole once it is written. Any one thread at a time; nothing of it reaches the engine before
// SoundOutput::adoptSoundBuffer.
class SoundFill {
public:
    // A silent buffer of `size` bytes in `format`, open for writing. Throws std::runtime_error
    // with SoundOutput's fixed message when it cannot be created or locked.
    SoundFill(const WaveFormatRecord& format, uint32_t size);
    ~SoundFill();
    SoundFill(SoundFill&& other) noexcept;
    SoundFill& operator=(SoundFill&& other) noexcept;

    uint8_t* bytes() const { return m_bytes; }
    uint32_t size() const { return m_size; }
    // Ends the writing. Throws std::runtime_error with the fixed message when the unlock fails.
    void finish();

private:
    friend class SoundOutput;
    std::unique_ptr<audio::StaticBuffer> m_buffer;
    uint8_t* m_bytes = nullptr; // the whole buffer while it is locked; null once finished
    uint32_t m_size = 0;
};

class SoundOutput {
public:
    // mediaLayerOnly: every sound goes through the media layer, so the device is never opened.
    explicit SoundOutput(bool mediaLayerOnly);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Opens the output device once; with mediaLayerOnly only marks it open. Throws
    // std::runtime_error("Error while creating the sound output object") when no device opens.
    void openSoundDevice();
    // Releases the buffer and the device (once; only after openSoundDevice).
    void closeSoundDevice();
    // For the end of the program, before closeSoundDevice: the output falls silent at once and
    // the device is left to the process's exit, since closing it waits on the sound server.
    static void leaveDeviceToExit();
    // For the start of the program: the device's set-up begins in the background, so that a
    // sound given at start is heard sooner; openSoundDevice() then only waits for it.
    static void openSoundDeviceAhead();
    bool soundDeviceOpen() const { return m_soundDeviceOpen; }

    // Reads `bytes` bytes of the sound from `offset` (counted from its first byte) into `into`;
    // false when the file gives fewer.
    using SoundReader = std::function<bool(uint32_t offset, uint8_t* into, uint32_t bytes)>;
    // Replaces the held buffer by a new one of format holding size bytes, which `read` puts
    // straight into it in blocks of 0x20000 bytes; after each block `progress` gets dataOffset
    // + bytes read. False when a read fails: then no buffer is held. Throws std::runtime_error
    // with the fixed message when the buffer cannot be created, locked or unlocked; after a
    // failed creation no buffer is held.
    bool fillSoundBuffer(const WaveFormatRecord& format, const SoundReader& read, uint32_t size,
        uint32_t dataOffset, const std::function<void(int32_t)>& progress = {});
    // Holds a finished fill's buffer in place of the one held before.
    void adoptSoundBuffer(SoundFill&& fill);
    void dropSoundBuffer();
    bool hasSoundBuffer() const { return m_soundBuffer != nullptr; }

    void applyVolume(int32_t millibels); // hundredths of a dB, -10000 = silence
    void applyPan(int32_t pan); // -10000..10000
    void applyRate(int32_t hz); // 100..100000
    void playFromHere(bool looping); // plays from the current position
    // Rewinds and plays; throws "ERROR WHILE PLAYING A SOUND BUFFER" when playback fails.
    void playFromStart(bool looping);
    void stopSound(); // stops and rewinds
    // The mixer's read position in bytes (whole frames); 0 with no buffer.
    uint32_t getSoundPosition() const;
    void setSoundPosition(uint32_t offset);
    // True while the held buffer plays (a one-shot sound stops by itself at its end).
    bool isPlaying() const;
    // The format the device really runs at; empty when no device is open.
    std::optional<WaveFormatRecord> getDeviceFormat() const;

    // The fixed failure messages.
    static constexpr const char* kErrCreateDevice = "Error while creating the sound output object";
    static constexpr const char* kErrCreateBuffer = "Error while creating a sound output buffer";
    static constexpr const char* kErrLock = "Error while locking a sound output buffer";
    static constexpr const char* kErrUnlock = "Error while unlocking a sound output buffer";
    static constexpr const char* kErrPlay = "ERROR WHILE PLAYING A SOUND BUFFER";

    // Copy block size of fillSoundBuffer, in bytes.
    static constexpr uint32_t kFillBlock = 0x20000;

private:
    const bool m_mediaLayerOnly;
    bool m_soundDeviceOpen = false;
    std::unique_ptr<audio::StaticBuffer> m_soundBuffer;
};
