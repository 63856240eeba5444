#pragma once
// The preloaded stand-in for SDL's audio devices, as the driver sees it. Nothing here runs on
// a thread of its own: the driver renders each period itself.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes every rendered period to `path` (created or truncated). False when it cannot.
int lookandlisten_record_to(const char* path);
// Renders one device period on the calling thread: the open, unpaused device's callback, or
// silence of the same size while none is (the engine closes an idle device). Returns the
// bytes written; 0 before any device was ever opened.
size_t lookandlisten_render_period(void);
// Bytes written to the recording so far.
uint64_t lookandlisten_recorded(void);
// The format of the last device opened: frames per second, channels, bytes per sample,
// frames per period. All zero before the first open.
void lookandlisten_format(int* rate, int* channels, int* bytesPerSample, int* periodFrames);
// Devices open at once at the last render (more than one would mean an engine that mixes on
// two devices, which the recording does not model).
int lookandlisten_most_open(void);
// The engine closed a device a second or more after the last period: by its wall-clock idle
// timeout, which a sound still playing would never have let run out.
int lookandlisten_late_close(void);

#ifdef __cplusplus
}
#endif
