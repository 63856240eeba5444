/*
 * Sets up stereo rate conversion and returns it to its starting state.
 */
#include "platform/audio/StreamResampler.h"

namespace audio {

StreamResampler::StreamResampler(int inputRate, int outputRate)
{
    if (inputRate != outputRate && inputRate > 0 && outputRate > 0) {
        m_resampler = std::make_unique<Resampler>(2, double(inputRate) / outputRate);
        m_resampler->setRates(inputRate, outputRate);
    }
    restart();
}

void StreamResampler::restart() noexcept
{
    m_held = 0;
    m_flushed = 0;
    // Null when the rates are equal or either is not positive.
    if (m_resampler)
        m_resampler->reset();
}

} // namespace audio
