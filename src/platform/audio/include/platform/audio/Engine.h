#pragma once
// The output engine: one playback device per process (SDL2), mixing its attached sources
// in the device callback. The mixer core is render(), a pure function of the sources that
// tests call without any device.

#include "platform/audio/Source.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace audio {

// What the device really runs at (the primary buffer's format).
struct DeviceFormat {
    int rate = 44100; // frames per second
    int bits = 16; // bits per sample of the device's sample format
    int channels = 2;
    bool isFloat = false;
};

class Engine {
public:
    // The process's engine. Not opened until open() succeeds.
    static Engine& instance();

    // Opens the default playback device once, asking for 44100 Hz 16-bit stereo and
    // accepting the device's own rate and sample format. Later calls return the first
    // call's result. False when no device could be opened.
    bool open();
    bool isOpen() const;
    void close();
    // For the end of the process: the callback stops at once and the device is left to the
    // process's exit instead of closed, since closing waits for the device's thread, which a
    // sound server can hold for a second or more. Nothing opens the device again.
    void abandon();
    DeviceFormat format() const;

    // Attach or detach a source. Both take the device lock only for a pointer swap;
    // after detach() returns, the callback no longer touches the source.
    void attach(Source* source);
    void detach(Source* source);

    // Mixes every attached source into `out` (interleaved stereo float, zeroed first).
    void render(std::span<float> out, int deviceRate) noexcept;

    // Audio thread: renders `bytes` bytes of the device's own sample format into `stream`.
    void fill(uint8_t* stream, std::size_t bytes) noexcept;

private:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void swapSources(std::vector<Source*>& next);

    // Serialises attach/detach/open/close among control threads; never taken by the callback.
    mutable std::mutex m_control;
    bool m_tried = false; // open() ran since the last close()
    bool m_open = false;
    uint32_t m_device = 0; // SDL_AudioDeviceID
    uint16_t m_sdlFormat = 0; // SDL_AudioFormat the device runs at
    DeviceFormat m_format;
    // Read by the callback; replaced only by a swap under the device lock.
    std::vector<Source*> m_sources;
    // The callback's float block (stereo frames), sized at open().
    std::vector<float> m_block;
};

} // namespace audio
