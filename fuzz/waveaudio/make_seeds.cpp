// Writes the seed corpus of the "/M" target into the folder named on the command line: the
// encodings the command-layer tests play, short, each followed by play and stop control bytes.
#include "SeedCorpus.h"
#include "mci/SoundFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> corpus = fuzzseeds::corpusFolder(argc, argv);
    if (!corpus)
        return 2;
    const std::filesystem::path& dir = *corpus;
    const struct {
        const char* name;
        int format;
        int rate;
        int channels;
    } files[] = {
        { "pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2 },
        { "pcm8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1 },
        { "pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 2 },
        { "float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2 },
        { "mu-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1 },
        { "a-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 11025, 2 },
        { "ima-adpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 2 },
        { "ms-adpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 44100, 1 },
        { "gsm", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1 },
        { "extensible-6ch", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 48000, 6 },
        { "rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, 2 },
    };
    // Plays from the start, from the middle and from past the end; a stop in the last play.
    const unsigned char controls[] = { 3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x01, 0x00, 0, 0, 0, 0 };
    for (const auto& f : files) {
        const std::string path = (dir / f.name).string();
        if (!soundfiles::writeWav(path, f.format, f.rate, f.channels, soundfiles::signal(1500)))
            return 1;
        std::ofstream(path, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(controls), std::streamsize(std::size(controls)));
    }
    return 0;
}
