// Any bytes as a file opened by the "/M" waveaudio device: libsndfile's reading of it, the
// reader thread and its ring, the resampler, and plays, seeks and stops taken from the
// input's last bytes, rendered with no device.
#include "WaveAudio.h"
#include "platform/audio/Engine.h"
#include "platform/mci/Errors.h"
#include "platform/mci/MciTesting.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// The devices attach to the engine without opening it; render() below is the device.
namespace mci::testing {
void setManualRendering(bool) { }
bool manualRendering() { return true; }
} // namespace mci::testing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider controls(data, size);
    int32_t plays[3];
    for (int32_t& p : plays)
        p = controls.ConsumeIntegral<int32_t>();
    const uint8_t stopAt = controls.ConsumeIntegral<uint8_t>();
    const std::size_t fileSize = controls.remaining_bytes();

    const int fd = ::memfd_create("fuzz.wav", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, fileSize) != ssize_t(fileSize))
        __builtin_trap();
    mci::Error error = mci::Error::Ok;
    auto device = mci::WaveAudioDevice::open("/proc/self/fd/" + std::to_string(fd), error);
    ::close(fd);
    if (!device) {
        if (error == mci::Error::Ok)
            __builtin_trap();
        return 0;
    }
    const int32_t length = device->lengthMs();
    if (length < 0)
        __builtin_trap();

    audio::Engine& engine = audio::Engine::instance();
    const int deviceRate = engine.format().rate;
    std::vector<float> block(2 * 512);
    for (int p = 0; p < 3; ++p) {
        // The layer checks a play's range before it reaches the device.
        const int32_t from = length > 0 ? int32_t(uint32_t(plays[p]) % uint32_t(length + 1)) : 0;
        if (device->play(from, length) != mci::Error::Ok)
            __builtin_trap();
        for (int period = 0; period < 6; ++period) {
            if (p == 2 && period == stopAt % 6)
                device->stop(-1);
            mci::testing::waitForReaders();
            engine.render(block, deviceRate);
            for (const float v : block) {
                if (!std::isfinite(v))
                    __builtin_trap();
            }
            const int32_t position = device->positionMs();
            if (position < 0 || position > length)
                __builtin_trap();
            device->takeEnded();
        }
    }
    device.reset(); // detaches from the engine and ends the reader
    return 0;
}
