#pragma once
// The one resampler every source uses: a band-limited interpolator for any ratio, whose ratio
// may change between any two calls without a click and without any set-up. One Kaiser-windowed
// sinc is tabled once for the process; each output frame evaluates it at its own phase (and,
// when the input is the faster side, stretched to the output's band), so a rate change is
// only a new step.
//
// The filter's transition band is centred on the lower of the two Nyquist frequencies: flat to
// 90 % of it and about 90 dB down from 110 % on, which keeps everything below 20 kHz of a
// 44.1 kHz output within the 16-bit limit at half the taps of a filter that must be closed at
// Nyquist. What folds back lands above 90 % of Nyquist, outside that band.
//
// Constructed and set up on any thread; process() and the other calls allocate nothing and
// take no lock, so they may run on the audio thread.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio {

class Resampler {
public:
    // `channels` interleaved (1 or 2); `maxRatio` is the largest input rate / output rate it
    // will be asked for, which sizes its history.
    Resampler(int channels, double maxRatio);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    static double maxRatio(double highestInput, double lowestOutput)
    {
        return highestInput / lowestOutput;
    }

    // Takes effect from the next output frame; the ratio is clamped to maxRatio (a ratio that
    // is not a positive number counts as 1).
    void setRates(double inputRate, double outputRate) noexcept;
    // Forgets the input so far, as if silence preceded what comes next: the next output frame
    // sounds the input frame `lead` frames after the next one given, so that frames given
    // before it (at most inputLatency()) serve as the filter's history.
    void reset(double lead = 0) noexcept;

    // Takes input frames only as far as the outputs it gives need them: `inFrames` and
    // `outFrames` come back as the frames taken and given.
    void process(
        const float* in, std::size_t& inFrames, float* out, std::size_t& outFrames) noexcept;

    // Input frames it must have beyond the one it sounds before it can give an output frame:
    // the play position is what was fed minus this. Depends on the ratio.
    int64_t inputLatency() const noexcept { return m_reach; }
    // Input frames taken since the last reset whose time has not come in the output yet.
    double delay() const noexcept { return double(m_fill) - m_time; }

private:
    void produce(float* out) noexcept;

    const int m_channels;
    const double m_maxRatio;
    double m_step = 1; // input frames per output frame
    float m_scale = 1; // the kernel's stretch: output rate / input rate, at most 1
    int64_t m_reach = 0; // taps each side of the output time, in input frames
    std::size_t m_capacity = 0; // frames the history holds
    std::unique_ptr<float[]> m_history; // per channel, m_capacity frames each
    std::size_t m_fill = 0; // frames held
    double m_time = 0; // the next output's time, in frames from the history's start
    std::unique_ptr<float[]> m_coefs; // one output's taps
    double m_coefsFrac = -1; // the phase m_coefs are for; -1 none
    const float* m_table = nullptr; // the shared kernel
};

} // namespace audio
