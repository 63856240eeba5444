/*
 * Gives a Speex resampler state back to the library that allocated it.
 */
#include "platform/audio/SpeexResampler.h"

#include <speex/speex_resampler.h>

namespace audio {

void SpeexResamplerDeleter::operator()(SpeexResamplerState* state) const
{
    speex_resampler_destroy(state);
}

} // namespace audio
