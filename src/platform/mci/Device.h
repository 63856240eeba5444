#pragma once
// One open element of the media layer, as the interpreter sees it. UI thread only;
// each device talks to its own audio::Source through atomics and a command ring.

#include "platform/mci/Errors.h"

#include <cstdint>

namespace mci {

enum class Mode { Stopped, Playing, Paused };

class Device {
public:
    virtual ~Device() = default;

    virtual int32_t lengthMs() const = 0;
    virtual int32_t positionMs() const = 0;
    virtual Mode mode() const = 0;

    // Plays from `fromMs` to `toMs` (0 <= from <= to <= length); an error code or 0.
    virtual Error play(int32_t fromMs, int32_t toMs) = 0;
    // Stops where it is, or at `toMs` when given (>= 0).
    virtual Error stop(int32_t atMs = -1) = 0;
    virtual Error pause() = 0;
    virtual Error resume() = 0;

    // True once after the render side reached the end of the running play.
    virtual bool takeEnded() = 0;
};

} // namespace mci
