#pragma once
// The two halves of an ITU-R BS.1770 loudness measure that the song level needs: the
// K-weighting filter, and the integrated loudness of 400 ms blocks, gated absolutely at
// -70 LUFS and relatively at 10 LU below the mean. Qt-free and allocation-free per frame.

#include <span>

namespace midi {

class KWeighting {
public:
    explicit KWeighting(int rate);

    // Filters one stereo frame; returns the sum of both channels' weighted squares, the power
    // BS.1770 adds up (front left and right weigh 1).
    double process(float left, float right) noexcept;
    void reset() noexcept;

private:
    struct Biquad {
        double b0, b1, b2, a1, a2;
    };
    Biquad m_shelf;
    Biquad m_highPass;
    double m_state[2][4] {}; // per channel: the two stages' last two intermediate values
};

// Loudness in LUFS of a power (the sum of the channels' weighted mean squares).
double lufsOf(double power);

// The integrated loudness of blocks given as their power; nothing above the absolute gate is
// returned as -1000 (silence).
double gatedLoudness(std::span<const double> blockPower);

} // namespace midi
