// Compiled as part of the window's library: the player is a library it links.
#include "playback/Player.h"

int layeringProbePlayer() { return Player::kVolumeMax; }
