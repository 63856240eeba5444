// Any bytes as a WAV file through the whole player path: the file read as the loader reads
// it, the chunk walk, the sound buffer's creation and fill, and the mixer rendering it with
// volume, pan, rate, looping and seeks taken from the input's last bytes. No device: the
// engine's render() is the null device.
#include "platform/audio/Engine.h"
#include "platform/files/FileReader.h"
#include "wave/SoundOutput.h"
#include "wave/WaveParse.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider controls(data, size);
    const int32_t volume = controls.ConsumeIntegralInRange<int32_t>(-12000, 1000);
    const int32_t pan = controls.ConsumeIntegralInRange<int32_t>(-12000, 12000);
    const int32_t rate = controls.ConsumeIntegralInRange<int32_t>(0, 120000);
    const bool loop = controls.ConsumeBool();
    const uint32_t seek = controls.ConsumeIntegral<uint32_t>();
    const std::size_t fileSize = controls.remaining_bytes();

    const int fd = ::memfd_create("fuzz.wav", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, fileSize) != ssize_t(fileSize))
        __builtin_trap();
    platform::files::FileReader file;
    const auto opened = file.open("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    if (opened != platform::files::FileReader::Result::Ok) {
        if (fileSize != 0)
            __builtin_trap();
        return 0;
    }
    const wave::WalkResult walk
        = wave::walkWaveFile(file.size(), [&file](uint64_t offset, uint8_t* into, std::size_t n) {
              return file.readAt(offset, into, n);
          });
    if (walk.result != LoadResult::Ok)
        return 0;
    SoundOutput output(false);
    try {
        const uint64_t at = walk.dataOffset;
        const auto read = [&file, at](uint32_t offset, uint8_t* into, uint32_t bytes) {
            return file.readAt(at + offset, into, bytes);
        };
        if (!output.fillSoundBuffer(walk.format, read, walk.dataSize, walk.dataOffset))
            __builtin_trap(); // nothing changes the file here
    } catch (const std::runtime_error&) {
        return 0; // a format the buffer refuses: the player shows the error box
    }
    output.applyVolume(volume);
    output.applyPan(pan);
    output.applyRate(rate);
    try {
        output.playFromStart(loop);
    } catch (const std::runtime_error&) {
        return 0;
    }

    audio::Engine& engine = audio::Engine::instance();
    const int deviceRate = engine.format().rate;
    std::vector<float> block(2 * 512);
    for (int period = 0; period < 24; ++period) {
        if (period == 8)
            output.setSoundPosition(seek);
        if (period == 16)
            output.playFromHere(loop);
        engine.render(block, deviceRate);
        for (const float v : block) {
            // Full scale is 1; summed channels may pass it a little, never wildly.
            if (!std::isfinite(v) || std::fabs(v) > 4.0f)
                __builtin_trap();
        }
        if (output.getSoundPosition() > walk.dataSize)
            __builtin_trap();
    }
    output.stopSound();
    return 0;
}
