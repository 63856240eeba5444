// Any bytes through the chunk walk: it must never read outside them, and what it reports
// must lie inside them.
#include "wave/WaveParse.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const wave::WalkResult r = wave::walkWaveFile({ data, size });
    if (r.dataSeen) {
        if (!r.formatSeen || uint64_t(r.dataOffset) + r.dataSize > size)
            __builtin_trap();
        // Read the reported range as the buffer fill would: out of bounds shows under ASan.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < r.dataSize; ++i)
            sum = uint8_t(sum + data[r.dataOffset + i]);
    }
    if (r.result == LoadResult::Ok) {
        if (!wave::isPlayableFormat(r.format))
            __builtin_trap();
        const uint32_t frame = uint32_t(r.format.nChannels) * (r.format.wBitsPerSample / 8);
        if (frame != 0 && r.dataSize % frame != 0)
            __builtin_trap();
    }
    if (r.result != LoadResult::Ok && r.result != LoadResult::Corrupt && r.result != LoadResult::Unsupported)
        __builtin_trap();
    return 0;
}
