// The waveaudio device on files longer than its read-ahead: every frame is heard once, in
// order, seeks land on the exact frame in every encoding, and a file that shrinks while it
// plays ends the play instead of hanging it.

#include "LayerHelpers.h"
#include "SoundFiles.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unistd.h>

using layer::send;

namespace {

const testsupport::TempDir* g_dir = nullptr;

std::string tempPath(const std::string& name) { return g_dir->path() + "/" + name; }

// Longer than the reader's ring (some 6 s at 44100 Hz), so that it wraps and seeks leave it.
constexpr int kSeconds = 9;

// Mono versions of the signal for encodings that only take one channel.
std::vector<float> monoSignal(int frames)
{
    std::vector<float> s = soundfiles::signal(frames);
    for (std::size_t i = 1; i < s.size(); i += 2)
        s[i] = s[i - 1];
    return s;
}

} // namespace

TEST(WaveStreaming, LongFilePlaysEveryFrameOnceAndEndsOnTime)
{
    ASSERT_EQ(layer::rate(), 44100);
    const std::string path = tempPath("long.wav");
    ASSERT_TRUE(soundfiles::writeWav(
        path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, soundfiles::signal(44100 * kSeconds)));
    const std::vector<float> expected = soundfiles::decode(path);
    layer::NoticeCatcher catcher;
    ASSERT_EQ(send("open \"" + path + "\" alias w").code, mci::Error::Ok);
    EXPECT_EQ(send("status w length").reply, std::to_string(kSeconds * 1000));
    ASSERT_EQ(send("play w from 0 notify", &catcher).code, mci::Error::Ok);

    std::vector<float> out;
    std::size_t endFrame = 0;
    catcher.onNotice = [&](int) { endFrame = out.size() / 2; };
    layer::render(out, expected.size() / 2 + 4 * layer::kBlock);
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << "at " << i;
    EXPECT_EQ(layer::peak(out, expected.size() / 2, out.size() / 2), 0.0);
    EXPECT_EQ(catcher.codes, std::vector<int>({ 1 }));
    // The end is seen in the period that holds it.
    EXPECT_GE(endFrame, expected.size() / 2);
    EXPECT_LT(endFrame, expected.size() / 2 + layer::kBlock);
    EXPECT_EQ(send("status w position").reply, std::to_string(kSeconds * 1000));
    EXPECT_EQ(send("status w mode").reply, "stopped");
    send("close w");
}

TEST(WaveStreaming, SeeksLandOnTheExactFrameInEveryEncoding)
{
    ASSERT_EQ(layer::rate(), 44100);
    const struct {
        const char* name;
        int format;
        int channels;
    } cases[] = {
        { "pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2 },
        { "ima-adpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2 },
        { "ms-adpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2 },
        { "gsm", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1 }, // cannot seek: read forward
    };
    // Far ahead, back to before anything buffered, forward again, and the very end.
    const int seeks[] = { 7500, 250, 4000, 4001, kSeconds * 1000 - 5 };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(std::string("seek-") + c.name + ".wav");
        const int frames = 44100 * kSeconds;
        ASSERT_TRUE(soundfiles::writeWav(path, c.format, 44100, c.channels,
            c.channels == 1 ? monoSignal(frames) : soundfiles::signal(frames)));
        const std::vector<float> expected = soundfiles::decode(path);
        layer::NoticeCatcher catcher;
        ASSERT_EQ(send("open \"" + path + "\" alias s").code, mci::Error::Ok);
        for (const int ms : seeks) {
            SCOPED_TRACE(ms);
            ASSERT_EQ(send("play s from " + std::to_string(ms) + " notify", &catcher).code,
                mci::Error::Ok);
            std::vector<float> out;
            layer::render(out, 6 * layer::kBlock);
            const std::size_t first = std::size_t(int64_t(ms) * 44100 / 1000);
            const std::size_t heard = std::min(out.size() / 2, expected.size() / 2 - first);
            for (std::size_t i = 0; i < 2 * heard; ++i)
                ASSERT_EQ(out[i], expected[2 * first + i]) << "frame " << first + i / 2;
            EXPECT_EQ(layer::peak(out, heard, out.size() / 2), 0.0);
            const int64_t at = std::min<int64_t>(first + out.size() / 2, expected.size() / 2);
            EXPECT_EQ(send("status s position").reply, std::to_string(at * 1000 / 44100));
        }
        // Every play but the last was superseded; the last ran out.
        EXPECT_EQ(catcher.codes, std::vector<int>({ 2, 2, 2, 2, 1 }));
        send("close s");
    }
}

TEST(WaveStreaming, AFileThatShrinksWhilePlayingEndsThePlay)
{
    const std::string path = tempPath("shrinks.wav");
    ASSERT_TRUE(soundfiles::writeWav(
        path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, soundfiles::signal(44100 * 20)));
    layer::NoticeCatcher catcher;
    ASSERT_EQ(send("open \"" + path + "\" alias t").code, mci::Error::Ok);
    ASSERT_EQ(send("play t from 0 notify", &catcher).code, mci::Error::Ok);
    std::vector<float> out;
    layer::render(out, layer::framesOf(1000));
    // Two seconds of samples stay; the reader has gone past them already.
    ASSERT_EQ(::truncate(path.c_str(), 44 + 2 * 44100 * 4), 0);
    layer::render(out, layer::framesOf(20000));
    EXPECT_EQ(catcher.codes, std::vector<int>({ 1 }));
    EXPECT_EQ(send("status t mode").reply, "stopped");

    // Played again, what is left plays and ends; a seek past it ends at once.
    catcher.codes.clear();
    out.clear();
    ASSERT_EQ(send("play t from 0 notify", &catcher).code, mci::Error::Ok);
    layer::render(out, layer::framesOf(2500));
    EXPECT_GT(layer::peak(out, 0, layer::framesOf(1900)), 0.1);
    EXPECT_EQ(layer::peak(out, layer::framesOf(2000) + layer::kBlock, out.size() / 2), 0.0);
    ASSERT_EQ(send("play t from 15000 notify", &catcher).code, mci::Error::Ok);
    layer::render(out, 2 * layer::kBlock);
    EXPECT_EQ(catcher.codes, std::vector<int>({ 1, 1 }));
    send("close t");
}

TEST(WaveStreaming, FloatSamplesOutsideFullScalePlayBounded)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> samples
        = { std::nanf(""), 0.5f, inf, -inf, 2.0f, -3.0f, 1e38f, -0.25f };
    const std::string path = tempPath("wild float.wav");
    ASSERT_TRUE(soundfiles::writeWav(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, samples));
    // Resampled too, where one huge sample would spread over the filter's length (a full-scale
    // step itself rings a little above full scale there).
    const std::string resampled = tempPath("wild float 22050.wav");
    ASSERT_TRUE(
        soundfiles::writeWav(resampled, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2, samples));
    for (const std::string& file : { path, resampled }) {
        SCOPED_TRACE(file);
        ASSERT_EQ(send("open \"" + file + "\" alias f").code, mci::Error::Ok);
        ASSERT_EQ(send("play f from 0").code, mci::Error::Ok);
        std::vector<float> out;
        layer::render(out, 4 * layer::kBlock);
        const float bound = file == path ? 1.0f : 1.5f;
        for (const float v : out)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= bound) << v;
        if (file == path) {
            const std::vector<float> expected = { 0, 0.5f, 0, 0, 1, -1, 1, -0.25f };
            EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 8), expected);
        }
        send("close f");
    }
}

TEST(WaveStreaming, RatesBeyondAnyInUseAreRefused)
{
    const struct {
        int rate;
        mci::Error code;
    } cases[] = {
        { 192000, mci::Error::Ok }, { 768000, mci::Error::Ok }, { 768001, mci::Error::InvalidFile },
        { 1442797090, mci::Error::InvalidFile }, // what a corrupted header said, found by fuzzing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = tempPath("rate " + std::to_string(c.rate) + ".wav");
        ASSERT_TRUE(soundfiles::writeWav(
            path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, 2, soundfiles::signal(4000)));
        EXPECT_EQ(send("open \"" + path + "\" alias r").code, c.code);
        if (c.code != mci::Error::Ok)
            continue;
        ASSERT_EQ(send("play r from 0").code, mci::Error::Ok);
        std::vector<float> out;
        layer::render(out, 4 * layer::kBlock);
        EXPECT_GT(layer::peak(out, 0, out.size() / 2), 0.1);
        send("close r");
    }
}

int main(int argc, char** argv)
{
    layer::Process<QCoreApplication> process(argc, argv);
    g_dir = &process.dir;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
