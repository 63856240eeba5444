#pragma once
// Everything behind a CdPlayer, in the order it is torn down backwards: the shared state, the
// disc, the engine's source and the reader thread, then what only the UI thread touches.

#include "CdShared.h"
#include "CdSource.h"
#include "DiscReader.h"
#include "platform/cdaudio/CdPlayer.h"

#include <memory>
#include <optional>

namespace cdaudio {

class CdPlayerInternals {
public:
    CdShared shared;
    std::unique_ptr<Disc> disc;
    std::unique_ptr<CdSource> source; // attached to the engine while open
    std::unique_ptr<DiscReader> reader;

    // UI thread only. Queries bring them up to date, hence mutable.
    mutable DiscState discState = DiscState::NotResponding;
    mutable Toc toc; // the UI's copy of the reader's
    mutable uint32_t discSerial = 0; // of the copy
    mutable Mode mode = Mode::Stopped; // Stopped, Playing or Paused while a disc is ready
    bool imageDoorOpen = false; // an image "ejected"
    TimeFormat timeFormat = TimeFormat::Tmsf;
    uint32_t generation = 0; // of the last request
    int64_t requestedFrame = 0; // where the last request put the position
    std::optional<int64_t> startPos; // frame; -1 for a start that names no place
};

} // namespace cdaudio
