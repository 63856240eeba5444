#pragma once
// Sound files for the waveaudio device, written and read back with libsndfile.

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

namespace soundfiles {

// A stereo test signal: distinct, non-periodic values on both channels.
inline std::vector<float> signal(int frames)
{
    std::vector<float> s(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        s[2 * std::size_t(i)] = float(0.5 * std::sin(i * 0.031) + 0.2 * std::sin(i * 0.0071));
        s[2 * std::size_t(i) + 1] = float(0.4 * std::sin(i * 0.047 + 1.0));
    }
    return s;
}

// Writes `stereo` with `channels` channels (the two alternate over more).
inline bool writeWav(
    const std::string& path, int format, int rate, int channels, const std::vector<float>& stereo)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t frames = sf_count_t(stereo.size() / 2);
    std::vector<float> data;
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data.push_back(stereo[std::size_t(2 * i + (c % 2))]);
    sf_writef_float(f, data.data(), frames);
    return sf_close(f) == 0;
}

// What libsndfile decodes from the file, as stereo.
inline std::vector<float> decode(const std::string& path)
{
    SF_INFO info {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> all(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    std::vector<float> stereo;
    for (sf_count_t i = 0; i < info.frames; ++i) {
        stereo.push_back(all[std::size_t(i * info.channels)]);
        stereo.push_back(all[std::size_t(i * info.channels + (info.channels > 1 ? 1 : 0))]);
    }
    return stereo;
}

} // namespace soundfiles
