#pragma once
// An owned speexdsp resampler state: destroyed with its owner.

#include <memory>

typedef struct SpeexResamplerState_ SpeexResamplerState;

namespace audio {

struct SpeexResamplerDeleter {
    void operator()(SpeexResamplerState* state) const;
};
using SpeexResampler = std::unique_ptr<SpeexResamplerState, SpeexResamplerDeleter>;

} // namespace audio
