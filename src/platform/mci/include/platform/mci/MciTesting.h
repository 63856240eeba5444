#pragma once
// Seams for tests and benchmarks of the media layer.

namespace mci::testing {

// When on, devices never open the output engine: they only attach their sources, and the
// caller drives audio::Engine::instance().render() itself.
void setManualRendering(bool on);
bool manualRendering();

// How many times a SoundFont file has been loaded in this process.
int soundFontLoads();

// Waits until the reader of every open waveaudio device has decoded all it may ahead (or to
// the file's end), as a reader faster than the rendering would have. For rendering by hand.
void waitForReaders();

// Delivers the completion notices of plays that have ended (what the layer's own timer does
// every few milliseconds).
void pollNow();

} // namespace mci::testing
