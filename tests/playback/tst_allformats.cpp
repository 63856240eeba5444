// "/ALL": a sound of every format libsndfile reads lists, tells its panel lines and plays
// exactly what the library decodes, as a WAV sound does: with the engine rendered by hand at
// the sound's own rate (unity: no resampler, so what is heard is the decoded samples). The
// fixtures are written by libsndfile itself; MP3 by `lame`, where it is installed.

#include "PlayerRig.h"
#include "support/WavWriter.h"

#include "soundlist/SoundScan.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

using testsupport::Bytes;

namespace {

namespace fs = std::filesystem;

struct Format {
    const char* file; // name in the fixture folder
    int sndfileFormat; // 0: made by lame from a WAV
    int rate;
    int channels;
    const char* title; // the panel's first line, without the trailing space
    bool lossless; // decoded samples equal the written ones; else near libsndfile's float decode
};

const Format kFormats[] = {
    { "aiff16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, "AIFF 44100Hz 16Bit STEREO",
        true },
    { "flac24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, "FLAC 48000Hz 24Bit MONO", true },
    { "flac16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2, "FLAC 22050Hz 16Bit STEREO",
        true },
    { "caf16.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 44100, 2, "CAF 44100Hz 16Bit STEREO", true },
    { "w64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 32000, 1, "W64 32000Hz 16Bit MONO", true },
    { "au.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 8000, 1, "AU 8000Hz 16Bit MONO", true },
    // 16-bit samples through floats come back exactly.
    { "afloat.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 44100, 1, "AIFF 44100Hz 32Bit MONO", true },
    { "vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, "Ogg Vorbis 44100Hz STEREO",
        false },
    { "opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, "Opus 48000Hz STEREO", false },
    { "lame.mp3", 0, 44100, 2, "MP3 44100Hz STEREO", false },
};

constexpr int kFrames = 24000;

// A chord that uses most of the 16-bit range, different on each side.
std::vector<int16_t> chord(int frames, int channels, int rate)
{
    std::vector<int16_t> s(std::size_t(frames * channels));
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double t = double(f) / rate;
            const double v = 0.45 * std::sin(2 * std::numbers::pi * (440 + 110 * c) * t)
                + 0.35 * std::sin(2 * std::numbers::pi * 1230 * t);
            s[std::size_t(f * channels + c)] = int16_t(std::lround(v * 32767));
        }
    }
    return s;
}

bool haveLame() { return std::system("command -v lame >/dev/null 2>&1") == 0; }

// Writes the fixture; false when it cannot be made here (no lame).
bool writeFixture(const fs::path& path, const Format& f, const std::vector<int16_t>& samples)
{
    if (f.sndfileFormat == 0) {
        if (!haveLame())
            return false;
        const fs::path wav = path.parent_path() / "lame-source.wav.tmp";
        Bytes pcm;
        for (int16_t v : samples)
            testsupport::put16(pcm, uint16_t(v));
        testsupport::writeFile(
            wav, testsupport::pcmFile(uint16_t(f.channels), uint32_t(f.rate), 16, pcm));
        const std::string command
            = "lame --quiet -b 192 '" + wav.string() + "' '" + path.string() + "'";
        const bool made = std::system(command.c_str()) == 0;
        fs::remove(wav);
        return made;
    }
    SF_INFO info {};
    info.samplerate = f.rate;
    info.channels = f.channels;
    info.format = f.sndfileFormat;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    if ((f.sndfileFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT)
        sf_command(
            file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE); // -1..1, as float files hold
    const sf_count_t frames = sf_count_t(samples.size()) / f.channels;
    const bool written = sf_writef_short(file, samples.data(), frames) == frames;
    sf_close(file);
    return written;
}

// What libsndfile itself decodes from the file, as floats of -1..1.
std::vector<float> referenceDecode(const fs::path& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> out(std::size_t(info.frames * info.channels));
    out.resize(std::size_t(sf_readf_float(file, out.data(), info.frames) * info.channels));
    sf_close(file);
    return out;
}

// Renders `frames` frames of what the engine plays at `rate`, as 16-bit samples of `channels`.
std::vector<int32_t> heard(int frames, int rate, int channels)
{
    std::vector<float> out(std::size_t(2 * frames));
    audio::Engine::instance().render(out, rate);
    std::vector<int32_t> samples;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c)
            samples.push_back(int32_t(std::lround(out[std::size_t(2 * f + c)] * 32768)));
    }
    return samples;
}

QString seconds(double s) { return formatSeconds(int32_t(std::lround(s * 1000)), 1000); }

class AllFormats : public testing::Test {
protected:
    void SetUp() override { setListAllFormats(true); }
    void TearDown() override { setListAllFormats(false); }
};

TEST_F(AllFormats, EachFormatListsTellsItsLinesAndPlaysWhatItDecodes)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.file);
        PlayerRig rig({});
        const fs::path path = rig.folder / f.file;
        const std::vector<int16_t> samples = chord(kFrames, f.channels, f.rate);
        if (!writeFixture(path, f, samples)) {
            ASSERT_EQ(f.sndfileFormat, 0) << "libsndfile could not write it";
            std::fprintf(stderr, "skipped %s: lame is not installed\n", f.file);
            continue;
        }
        // Listed as a WAV row is: its name without the extension, a sound (not MIDI) entry.
        QListWidget list;
        SoundEntries entries;
        fillSoundList(&list, entries, rig.folder.string() + "/", false, false, false);
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.item(0)->text().toStdString(), fs::path(f.file).stem().string());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]->kind, SoundKind::Decoded);

        rig.names = { fs::path(f.file).stem().string() };
        rig.entries = { *entries[0] };
        rig.play(rig.names[0]);
        ASSERT_TRUE(rig.errors.empty()) << rig.errors.front().toStdString();
        const PlayerState& s = rig.player->state();
        ASSERT_TRUE(s.loaded);
        EXPECT_EQ(s.rateHz, f.rate); // at its own rate, in the slider's range
        EXPECT_EQ(s.waveHeader.wBitsPerSample, 16);

        const std::vector<float> reference = referenceDecode(path);
        const int frames = int(reference.size()) / f.channels;
        ASSERT_GT(frames, kFrames / 2);
        EXPECT_EQ(s.soundLength, frames * f.channels * 2);
        const std::string lines = std::string(f.title) + " \r" + std::to_string(fs::file_size(path))
            + " bytes, " + seconds(double(frames) / f.rate).toStdString() + " sec.";
        EXPECT_EQ(rig.told["info"], lines + "|" + rig.names[0] + "|bold");

        const std::vector<int32_t> got = heard(frames, f.rate, f.channels);
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const int expected = f.lossless
                ? samples[i]
                : int(std::clamp(std::nearbyint(reference[i] * 32768.0f), -32768.0f, 32767.0f));
            worst = std::max(worst, std::abs(got[i] - expected));
        }
        // Lossy decoders give floats, rounded to 16 bits: within a step of the float decode.
        EXPECT_LE(worst, f.lossless ? 0 : 1);
    }
}

// A decoded sound loops as a WAV does: the last frame is followed by the first, every time.
TEST_F(AllFormats, LoopSeamsSampleExactly)
{
    const Format flac { "loop.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, "", true };
    const int frames = 1000; // shorter than a render, so each render crosses seams
    PlayerRig rig({});
    const std::vector<int16_t> samples = chord(frames, 2, 44100);
    ASSERT_TRUE(writeFixture(rig.folder / flac.file, flac, samples));
    rig.names = { "loop" };
    rig.entries = { { (rig.folder / flac.file).string(), SoundKind::Decoded } };
    rig.act([](Player& p) { p.setLooping(true); });
    rig.play("loop");
    ASSERT_TRUE(rig.player->state().loaded);
    const std::vector<int32_t> got = heard(3500, 44100, 2);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], samples[i % samples.size()]) << "sample " << i;
}

// What cannot be read or decoded tells the WAV error boxes and holds nothing.
TEST_F(AllFormats, UnreadableFilesTellTheErrorBoxes)
{
    const struct {
        const char* name;
        Bytes contents; // empty: no such file
        QString error;
    } cases[] = {
        { "garbage.flac", Bytes(5000, 0x5A), Player::kCorruptText },
        { "missing.ogg", Bytes(), Player::kCannotOpenText },
        { "header only.aiff", { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F' },
            Player::kCorruptText },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig({ { "good.wav",
            testsupport::pcmFile(1, 44100, 16, testsupport::sine16(4410, 1, 44100, 440)) } });
        const fs::path path = rig.folder / c.name;
        if (!c.contents.empty())
            testsupport::writeFile(path, c.contents);
        rig.names.push_back(fs::path(c.name).stem().string());
        rig.entries.push_back({ path.string(), SoundKind::Decoded });
        rig.play("good");
        rig.play(rig.names.back());
        ASSERT_EQ(rig.errors.size(), 1u);
        EXPECT_EQ(rig.errors[0], c.error);
        EXPECT_FALSE(rig.player->state().loaded);
        EXPECT_FALSE(rig.player->isPlaying());
        EXPECT_FALSE(PlayerRig::sounding()); // the good sound before is gone too
    }
}

// Without "/ALL" a folder of them lists only its WAV and MIDI files; with it, every one, the
// other MIDI names as MIDI rows.
TEST_F(AllFormats, TheDefaultListsNoneOfThem)
{
    testsupport::TempDir dir("sonavo-allformats");
    const fs::path folder(dir.path());
    for (const char* name : { "a.wav", "b.MID", "c.flac", "d.AIFF", "e.ogg", "f.opus", "g.mp3",
             "h.caf", "i.w64", "j.au", "k.snd", "l.aif", "m.aifc", "n.oga", "o.midi", "p.kar",
             "q.rmi", "r.txt", "s.flac.bak" })
        testsupport::writeFile(folder / name, Bytes(16, 0));
    const auto listed = [&](bool all) {
        setListAllFormats(all);
        QListWidget list;
        SoundEntries entries;
        fillSoundList(&list, entries, folder.string() + "/", false, true, false);
        std::string rows;
        for (int row = 0; row < list.count(); ++row) {
            const SoundEntry* e = entryOfRow(&list, row);
            rows += list.item(row)->text().toStdString() + "=" + std::to_string(int(e->kind)) + " ";
        }
        return rows;
    };
    EXPECT_EQ(listed(false), "a=0 b=1 ");
    EXPECT_EQ(listed(true), "a=0 b=1 c=2 d=2 e=2 f=2 g=2 h=2 i=2 j=2 k=2 l=2 m=2 n=2 o=1 p=1 q=1 ");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
