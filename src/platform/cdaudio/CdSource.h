#pragma once
// The render side: plays the ring's sectors of the current request into the engine's mix,
// resampled when the device does not run at 44100 Hz.

#include "CdShared.h"
#include "platform/audio/Source.h"
#include "platform/audio/StreamResampler.h"

namespace cdaudio {

class CdSource final : public audio::Source {
public:
    CdSource(CdShared& shared, int deviceRate);

    void mix(float* out, std::size_t frames, int deviceRate) noexcept override;
    // Busy while a request plays and has not reached its end, so a stopped or paused disc
    // lets the engine close its device.
    bool busy() const noexcept override;

private:
    void adopt(uint64_t request) noexcept;
    // Copies up to `frames` frames of the current request from the ring into `dst`; fewer
    // when the ring runs dry or the request has played to its end.
    std::size_t pull(float* dst, std::size_t frames) noexcept;
    void publish() noexcept;
    // The ring holds at least `needed` frames of the current request from m_next on.
    bool holds(std::size_t needed) const noexcept;

    CdShared& m_shared;
    const int m_deviceRate;
    audio::StreamResampler m_resampler; // copies at 44100 Hz

    uint32_t m_generation = 0;
    int64_t m_from = 0; // first frame of the current request
    int64_t m_next = 0; // next frame to take from the ring
    bool m_ended = false;
    // The request has sounded: a dry ring from now on is an underrun, not the first fill.
    bool m_started = false;
};

} // namespace cdaudio
