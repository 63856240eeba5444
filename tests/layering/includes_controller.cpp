// Compiled as part of the window's library: the playback controller is a library it links.
#include "wave/PlaybackController.h"

int layeringProbeController() { return PlaybackController::kVolumeDefault; }
