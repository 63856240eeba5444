// Any bytes as a file opened by the "/M" waveaudio device: libsndfile's reading of it, the
// reader thread and its ring, the resampler, and plays, seeks and stops taken from the
// input's last bytes, rendered with no device.
#include "platform/audio/Engine.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MciTesting.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

mci::Result send(const std::string& command) { return mci::sendString(command, nullptr); }

// The number a status command replies; traps on any other reply.
int32_t statusNumber(const std::string& what)
{
    const mci::Result r = send("status w " + what);
    int32_t value = -1;
    const char* end = r.reply.data() + r.reply.size();
    if (r.code != mci::Error::Ok || std::from_chars(r.reply.data(), end, value).ptr != end)
        __builtin_trap();
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The device attaches to the engine without opening it; render() below is the device.
    mci::testing::setManualRendering(true);
    FuzzedDataProvider controls(data, size);
    int32_t plays[3];
    for (int32_t& p : plays)
        p = controls.ConsumeIntegral<int32_t>();
    const uint8_t stopAt = controls.ConsumeIntegral<uint8_t>();
    const std::size_t fileSize = controls.remaining_bytes();

    const int fd = ::memfd_create("fuzz.wav", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, fileSize) != ssize_t(fileSize))
        __builtin_trap();
    const mci::Result opened
        = send("open \"/proc/self/fd/" + std::to_string(fd) + "\" type waveaudio alias w");
    ::close(fd);
    if (opened.code != mci::Error::Ok)
        return 0;
    const int32_t length = statusNumber("length");
    if (length < 0)
        __builtin_trap();

    audio::Engine& engine = audio::Engine::instance();
    const int deviceRate = engine.format().rate;
    std::vector<float> block(2 * 512);
    for (int p = 0; p < 3; ++p) {
        const int32_t from = length > 0 ? int32_t(uint32_t(plays[p]) % uint32_t(length + 1)) : 0;
        if (send("play w from " + std::to_string(from)).code != mci::Error::Ok)
            __builtin_trap();
        for (int period = 0; period < 6; ++period) {
            if (p == 2 && period == stopAt % 6)
                send("stop w");
            mci::testing::waitForReaders();
            engine.render(block, deviceRate);
            for (const float v : block) {
                if (!std::isfinite(v))
                    __builtin_trap();
            }
            const int32_t position = statusNumber("position");
            if (position < 0 || position > length)
                __builtin_trap();
            mci::testing::pollNow();
        }
    }
    send("close w"); // detaches from the engine and ends the reader
    return 0;
}
