// Compiled as part of the window's library: the output engine is two layers down and
// must stay out of reach.
#include "platform/audio/Engine.h"

int layeringProbeEngine() { return 0; }
