#include "wave/SoundDecoder.h"

#include "OpenForLoad.h"

#include "platform/files/FileReader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

struct CloseSndfile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, CloseSndfile>;

// Channels a buffer downmixes; more than a WAV format chunk's count could name is refused.
constexpr int kMaxChannels = 255;
constexpr int kMaxRate = 4000000;

DecodedFormat describe(const SF_INFO& info)
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    DecodedFormat f;
    switch (sub) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        f.bits = 8;
        break;
    case SF_FORMAT_PCM_16:
        f.bits = 16;
        break;
    case SF_FORMAT_PCM_24:
        f.bits = 24;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        f.bits = 32;
        break;
    case SF_FORMAT_DOUBLE:
        f.bits = 64;
        break;
    default:
        f.bits = 0; // compressed: Vorbis, Opus, MPEG, ADPCM ...
        break;
    }
    switch (major) {
    case SF_FORMAT_AIFF:
        f.name = "AIFF";
        return f;
    case SF_FORMAT_FLAC:
        f.name = "FLAC";
        return f;
    case SF_FORMAT_OGG:
        f.name = sub == SF_FORMAT_OPUS ? "Opus" : sub == SF_FORMAT_FLAC ? "Ogg FLAC" : "Ogg Vorbis";
        return f;
    case SF_FORMAT_MPEG:
        f.name = sub == SF_FORMAT_MPEG_LAYER_I ? "MP1"
            : sub == SF_FORMAT_MPEG_LAYER_II   ? "MP2"
                                               : "MP3";
        return f;
    case SF_FORMAT_CAF:
        f.name = "CAF";
        return f;
    case SF_FORMAT_W64:
        f.name = "W64";
        return f;
    case SF_FORMAT_AU:
        f.name = "AU";
        return f;
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        f.name = "WAV";
        return f;
    default:
        break;
    }
    SF_FORMAT_INFO named {};
    named.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &named, sizeof(named)) == 0 && named.name) {
        f.name = named.name;
        // "AIFF (Apple/SGI)" and the like: the panel has room for the first word.
        if (const auto space = f.name.find(' '); space != std::string::npos)
            f.name.erase(space);
    } else {
        f.name = "Sound";
    }
    return f;
}

bool isIntegerFormat(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_DPCM_8:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_ALAC_32:
        return true;
    default:
        return false; // float, double, Vorbis, Opus, MPEG: the decoders give floats
    }
}

void toShorts(const float* from, std::size_t count, short* to)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float scaled = std::nearbyint(from[i] * 32768.0f);
        to[i] = short(std::clamp(scaled, -32768.0f, 32767.0f));
    }
}

} // namespace

LoadResult decodeSoundFile(
    const std::string& path, WaveLoad& found, std::optional<SoundFill>& fill, const LoadStep& step)
{
    fill.reset();
    platform::files::FileReader file;
    if (const LoadResult opened = openForLoad(path, file, found); opened != LoadResult::Ok)
        return opened;
    const uint64_t fileSize = file.size();
    found.fileSize = int32_t(uint32_t(std::min<uint64_t>(fileSize, wave::kMaxFileSize)));

    // libsndfile closes the descriptor it is given, also when it fails.
    const int fd = ::dup(file.descriptor());
    if (fd < 0)
        return LoadResult::CannotOpen;
    SF_INFO info {};
    const SndfileHandle sound(sf_open_fd(fd, SFM_READ, &info, 1));
    if (!sound || info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1
        || info.samplerate > kMaxRate || info.frames <= 0)
        return LoadResult::Corrupt;
    // Integer samples come as libsndfile shifts them to 16 bits; float samples (float files and
    // the lossy decoders' output) are rounded here from -1..1 at 32768 steps, so that a 16-bit
    // sound that went through floats comes back exactly. libsndfile's own float-to-short read
    // either truncates unscaled or scales to the file's peak.
    const bool floats = !isIntegerFormat(info.format);

    const uint32_t blockAlign = uint32_t(info.channels) * 2;
    WaveFormatRecord format;
    format.wFormatTag = uint16_t(WaveFormatTag::Pcm);
    format.nChannels = uint16_t(info.channels);
    format.nSamplesPerSec = uint32_t(info.samplerate);
    format.nBlockAlign = uint16_t(blockAlign);
    format.nAvgBytesPerSec = format.nSamplesPerSec * blockAlign;
    format.wBitsPerSample = 16;
    found.format = format;
    found.decodedFrom = describe(info);
    if (uint64_t(info.frames) * blockAlign > wave::kMaxFileSize)
        return LoadResult::ReadFailed;

    const auto frames = uint32_t(info.frames);
    SoundFill into(format, frames * blockAlign);
    auto* samples = reinterpret_cast<short*>(into.bytes());
    const auto channels = std::size_t(info.channels);
    // A block of about 256 KiB of 16-bit samples, whatever the channel count.
    const sf_count_t blockFrames
        = std::max<sf_count_t>(64, sf_count_t(kDecodeBlockFrames * 2 / channels));
    std::vector<float> block(floats ? std::size_t(blockFrames) * channels : 0);
    uint32_t decoded = 0;
    while (decoded < frames) {
        const sf_count_t want = std::min<sf_count_t>(blockFrames, frames - decoded);
        short* at = samples + std::size_t(decoded) * channels;
        const sf_count_t got = floats ? sf_readf_float(sound.get(), block.data(), want)
                                      : sf_readf_short(sound.get(), at, want);
        if (got <= 0)
            break;
        if (floats)
            toShorts(block.data(), std::size_t(got) * channels, at);
        decoded += uint32_t(got);
        if (step && !step(int32_t(uint64_t(found.fileSize.value_or(0)) * decoded / frames)))
            return LoadResult::ReadFailed;
    }
    if (decoded == 0 || (decoded < frames && sf_error(sound.get()) != SF_ERR_NO_ERROR))
        return LoadResult::Corrupt;
    if (decoded < frames) {
        // The header promised more than the stream holds (an estimated length): the buffer
        // gets the sound's real length, so a loop seams where the sound ends.
        SoundFill shorter(format, decoded * blockAlign);
        std::memcpy(shorter.bytes(), into.bytes(), shorter.size());
        into = std::move(shorter);
    }
    found.soundLength = int32_t(into.size());
    into.finish();
    fill = std::move(into);
    return LoadResult::Ok;
}
