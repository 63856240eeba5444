// The mixer through Engine::render(), with no device open.

#include "AudioFixture.h"

#include "platform/audio/SampleConvert.h"

#include <SDL_audio.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace audiotest;
using audio::CreateError;
using audio::StaticBuffer;

namespace {

constexpr int kDevice = 44100;

std::vector<uint8_t> noise16(std::size_t frames, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    return stereo16(frames, [&](std::size_t) { return std::pair { d(gen), d(gen) }; });
}

// The mixer output as the device's s16 bytes.
std::vector<uint8_t> asS16(const std::vector<float>& stereo)
{
    std::vector<uint8_t> out(stereo.size() * 2);
    audio::convertStereo(stereo.data(), stereo.size() / 2, 2, AUDIO_S16LSB, out.data());
    return out;
}

} // namespace

TEST(StaticBufferCreate, RefusesWhatItCannotPlay)
{
    struct Case {
        audio::WaveFormat format;
        std::size_t bytes;
        CreateError expected;
    };
    const Case cases[] = {
        { pcm(2, 44100, 16), 4, CreateError::None },
        { pcm(1, 11025, 8), 1, CreateError::None },
        { pcm(6, 48000, 16), 12, CreateError::None },
        { { 3, 2, 44100, 8, 32 }, 8, CreateError::FormatTag }, // IEEE float
        { { 0xFFFE, 2, 44100, 4, 16 }, 4, CreateError::FormatTag }, // extensible
        { { 1, 2, 44100, 6, 24 }, 6, CreateError::BitsPerSample },
        { { 1, 1, 44100, 0, 0 }, 4, CreateError::BitsPerSample },
        { { 1, 0, 44100, 0, 16 }, 4, CreateError::Channels },
        { { 1, 2, 44100, 2, 16 }, 4, CreateError::BlockAlign },
        { { 1, 2, 44100, 8, 16 }, 8, CreateError::BlockAlign },
        { { 1, 2, 0, 4, 16 }, 4, CreateError::Rate },
        { pcm(2, 44100, 16), 3, CreateError::Size },
        { pcm(2, 44100, 16), 0, CreateError::Size },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << "tag " << c.format.formatTag << " ch " << c.format.channels << " bits "
            << c.format.bitsPerSample << " bytes " << c.bytes);
        EXPECT_EQ(StaticBuffer::check(c.format, c.bytes), c.expected);
        EXPECT_EQ(
            StaticBuffer::create(c.format, c.bytes) != nullptr, c.expected == CreateError::None);
    }
}

TEST(StaticBufferCreate, LockYieldsOwnMemoryOnce)
{
    auto b = StaticBuffer::create(pcm(2, 44100, 16), 400);
    ASSERT_TRUE(b);
    StaticBuffer::Regions r;
    EXPECT_FALSE(b->lock(0, 0, r));
    EXPECT_FALSE(b->lock(400, 4, r));
    EXPECT_FALSE(b->lock(0, 401, r));
    ASSERT_TRUE(b->lock(300, 200, r)); // wraps round the end
    EXPECT_EQ(r.firstSize, 100u);
    EXPECT_EQ(r.secondSize, 100u);
    EXPECT_EQ(static_cast<uint8_t*>(r.first) - static_cast<uint8_t*>(r.second), 300);
    StaticBuffer::Regions again;
    EXPECT_FALSE(b->lock(0, 4, again));
    StaticBuffer::Regions wrong = r;
    wrong.secondSize = 4;
    EXPECT_FALSE(b->unlock(wrong));
    EXPECT_TRUE(b->unlock(r));
    EXPECT_FALSE(b->unlock(r));
    EXPECT_TRUE(b->play(false));
    EXPECT_FALSE(b->lock(0, 4, r)); // not while the mixer reads it
    b->stop();
    EXPECT_TRUE(b->lock(0, 400, r));
    EXPECT_FALSE(b->play(false)); // nor play half-written memory
}

TEST(StaticBufferCreate, BytesNeverLockedPlayAsSilence)
{
    for (const audio::WaveFormat& format : { pcm(1, 44100, 8), pcm(2, 44100, 16) }) {
        SCOPED_TRACE(testing::Message() << format.bitsPerSample << "-bit");
        const std::size_t frames = 1000, align = format.blockAlign;
        auto b = StaticBuffer::create(format, frames * align);
        ASSERT_TRUE(b);
        StaticBuffer::Regions r;
        ASSERT_TRUE(b->lock(400 * align, 200 * align, r));
        std::memset(
            r.first, format.bitsPerSample == 8 ? 0xff : 0x7f, r.firstSize); // near full scale
        ASSERT_TRUE(b->unlock(r));
        ASSERT_TRUE(b->play(false));
        const std::vector<float> left = channel(renderFrames(frames, kDevice), 0);
        for (std::size_t i = 0; i < frames; ++i) {
            const bool filled = i >= 400 && i < 600;
            ASSERT_EQ(std::fabs(left[i]) > 0.9f, filled) << "frame " << i;
            if (!filled) {
                ASSERT_EQ(left[i], 0.0f) << "frame " << i;
            }
        }
    }
}

TEST(Mixer, UnityIsBitExactAndUnchangedControlsKeepIt)
{
    const std::size_t frames = 5000;
    const std::vector<uint8_t> data = noise16(frames, 1);
    auto b = makeBuffer(pcm(2, 44100, 16), data);
    ASSERT_TRUE(b);
    b->setVolume(0);
    b->setPan(0);
    b->setRate(44100);
    ASSERT_TRUE(b->play(false));
    std::vector<float> out = renderFrames(2000, kDevice, 333);
    // Setting a control to the value it has must not start a ramp.
    b->setVolume(0);
    b->setPan(0);
    b->setRate(44100);
    const std::vector<float> rest = renderFrames(frames - 2000, kDevice, 333);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(asS16(out), data);
    EXPECT_FALSE(b->isPlaying()); // the last block ended with the data
}

TEST(Mixer, VolumeAndPanGains)
{
    struct Case {
        int32_t volume, pan;
        double left, right; // expected amplitude ratios
    };
    const Case cases[] = {
        { -5000, 0, std::pow(10.0, -2.5), std::pow(10.0, -2.5) }, { 0, 10000, 0, 1 },
        { 0, -10000, 1, 0 }, { 0, 2000, 0.1, 1 },
        { -600, -1000, std::pow(10.0, -0.3), std::pow(10.0, -0.8) }, { -10000, 0, 0, 0 },
        { 20, 12000, 0, 1 }, // clamped to 0 dB and full right
    };
    const std::vector<uint8_t> data = sine16(4410, 441, 44100, 0.9);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        auto b = makeBuffer(pcm(2, 44100, 16), data);
        ASSERT_TRUE(b);
        b->setVolume(c.volume);
        b->setPan(c.pan);
        ASSERT_TRUE(b->play(false));
        const std::vector<float> out = renderFrames(4410, kDevice);
        const double in = 0.9 * std::sqrt(0.5);
        for (int ch = 0; ch < 2; ++ch) {
            const double expected = ch == 0 ? c.left : c.right;
            const double got = rms(channel(out, ch)) / in;
            if (expected == 0)
                EXPECT_EQ(got, 0.0) << "channel " << ch;
            else
                EXPECT_NEAR(got / expected, 1.0, 1e-3) << "channel " << ch;
        }
    }
}

TEST(Mixer, LoopSeamIsSampleExact)
{
    // Bypassed: the output is the data repeated exactly.
    const std::size_t frames = 1000;
    const std::vector<uint8_t> data = noise16(frames, 2);
    {
        auto b = makeBuffer(pcm(2, 44100, 16), data);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->play(true));
        const std::vector<uint8_t> out = asS16(renderFrames(3 * frames + 17, kDevice, 300));
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], data[i % data.size()]) << "byte " << i;
        EXPECT_TRUE(b->isPlaying());
        EXPECT_EQ(b->position(), 17u * 4);
    }
    // Resampled: a looped sound comes out as its three-fold copy would, seam or not.
    std::vector<uint8_t> triple;
    for (int k = 0; k < 3; ++k)
        triple.insert(triple.end(), data.begin(), data.end());
    std::vector<float> looped, straight;
    for (bool loop : { true, false }) {
        auto b = makeBuffer(pcm(2, 22050, 16), loop ? data : triple);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->play(loop));
        (loop ? looped : straight) = renderFrames(5 * frames, kDevice);
    }
    for (std::size_t i = 0; i < looped.size(); ++i)
        ASSERT_NEAR(looped[i], straight[i], 1e-6) << "sample " << i;
}

TEST(Mixer, RateAndPitch)
{
    struct Case {
        audio::WaveFormat format;
        int32_t rate;
        double tone; // Hz in the data at its own rate
        double expectedTone; // Hz in the output
    };
    const Case cases[] = {
        { pcm(2, 44100, 16), 88200, 1000, 2000 },
        { pcm(1, 11025, 8), 11025, 441, 441 },
        { pcm(2, 48000, 16), 48000, 1000, 1000 },
        { pcm(2, 44100, 16), 22050, 1000, 500 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.rate << " Hz data at " << c.rate << " Hz");
        const std::size_t frames = c.format.rate; // one second
        const double expectedFrames = double(kDevice) * double(frames) / c.rate;
        std::vector<uint8_t> data;
        if (c.format.bitsPerSample == 8) {
            for (std::size_t i = 0; i < frames; ++i)
                data.push_back(uint8_t(128
                    + std::lround(100
                        * std::sin(2 * std::numbers::pi * c.tone * double(i) / c.format.rate))));
        } else {
            data = sine16(frames, c.tone, c.format.rate, 0.5);
        }
        auto b = makeBuffer(c.format, data);
        ASSERT_TRUE(b);
        b->setRate(c.rate);
        ASSERT_TRUE(b->play(false));
        std::vector<float> out;
        while (b->isPlaying() && out.size() < 800000) {
            const std::vector<float> block = renderFrames(512, kDevice);
            out.insert(out.end(), block.begin(), block.end());
        }
        EXPECT_FALSE(b->isPlaying());
        EXPECT_EQ(b->position(), 0u);
        // Its last sounding frame lies within the final block.
        std::size_t last = 0;
        for (std::size_t i = 0; i < out.size() / 2; ++i)
            if (std::fabs(out[2 * i]) > 1e-3)
                last = i;
        EXPECT_NEAR(double(last), expectedFrames, 600);
        const std::vector<float> middle = channel(out, 0, 2000, std::size_t(expectedFrames) - 2000);
        EXPECT_NEAR(frequencyOf(middle, kDevice), c.expectedTone, c.expectedTone * 1e-3);
        EXPECT_NEAR(frequencyOf(channel(out, 1, 2000, std::size_t(expectedFrames) - 2000), kDevice),
            c.expectedTone, c.expectedTone * 1e-3);
    }
}

// A sound at the device rate needs no resampler until the rate slider first moves.
TEST(Mixer, FirstRateChangeWhilePlayingTakesEffect)
{
    auto b = makeBuffer(pcm(2, 44100, 16), sine16(44100, 1000, 44100, 0.5));
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->play(true));
    const std::vector<float> before = renderFrames(8192, kDevice);
    b->setRate(88200);
    renderFrames(1024, kDevice); // the step and the filter's start
    const std::vector<float> after = renderFrames(8192, kDevice);
    EXPECT_NEAR(frequencyOf(channel(before, 0), kDevice), 1000, 1);
    EXPECT_NEAR(frequencyOf(channel(after, 0), kDevice), 2000, 2);
}

TEST(Mixer, PositionFollowsTheMixerAndSeeks)
{
    const std::size_t frames = 44100;
    const std::vector<uint8_t> data = noise16(frames, 3);
    auto b = makeBuffer(pcm(2, 44100, 16), data);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->position(), 0u);
    b->setPosition(1003); // rounds down to a whole frame
    EXPECT_EQ(b->position(), 1000u);
    b->setPosition(1u << 30); // kept inside
    EXPECT_EQ(b->position(), (frames - 1) * 4);
    b->setPosition(4000);
    ASSERT_TRUE(b->play(false));
    std::vector<uint8_t> out = asS16(renderFrames(100, kDevice));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 4000));
    EXPECT_EQ(b->position(), 4000u + 400);

    b->setPosition(80000); // while playing
    EXPECT_EQ(b->position(), 80000u);
    out = asS16(renderFrames(50, kDevice));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 80000));

    b->stop(); // keeps the position; nothing more is mixed
    EXPECT_EQ(b->position(), 80000u + 200);
    const std::vector<float> silent = renderFrames(100, kDevice);
    EXPECT_EQ(rms(channel(silent, 0)), 0.0);

    // Resampled, the cursor is what went in minus the filter's delay: it tracks the output.
    b->setRate(22050);
    b->setPosition(0);
    ASSERT_TRUE(b->play(false));
    renderFrames(10000, kDevice);
    EXPECT_NEAR(double(b->position()) / 4, 5000, 2);
    b->setPosition(40000); // a seek while resampling restarts the filter there
    renderFrames(10000, kDevice);
    EXPECT_NEAR(double(b->position()) / 4, 15000, 2);

    // A one-shot whose end falls on a block's end is over with that block.
    auto exact = makeBuffer(pcm(2, 44100, 16), noise16(1024, 5));
    ASSERT_TRUE(exact);
    b->stop();
    ASSERT_TRUE(exact->play(false));
    renderFrames(512, kDevice);
    EXPECT_EQ(exact->position(), 512u * 4);
    renderFrames(512, kDevice);
    EXPECT_FALSE(exact->isPlaying());
    EXPECT_EQ(exact->position(), 0u);
}

TEST(Mixer, LoopSwitchesWithoutAJumpAndRestartsFromStop)
{
    const std::size_t frames = 2000;
    const std::vector<uint8_t> data = noise16(frames, 4);
    auto b = makeBuffer(pcm(2, 44100, 16), data);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->play(true));
    renderFrames(2500, kDevice); // into the second pass
    ASSERT_TRUE(b->play(false)); // looping off: plays on to the end of this pass
    const std::vector<uint8_t> out = asS16(renderFrames(1600, kDevice, 100));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1500 * 4, data.begin() + 500 * 4));
    EXPECT_TRUE(std::all_of(out.begin() + 1500 * 4, out.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(b->position(), 0u);

    // The same just past a seam while resampling: the new pass plays out.
    b->stop();
    b->setPosition(0);
    b->setRate(22050); // a pass is 4000 output frames
    ASSERT_TRUE(b->play(true));
    renderFrames(4096, kDevice); // the last block crosses the seam: 48 frames into pass 2
    ASSERT_TRUE(b->play(false));
    const std::vector<float> rest = channel(renderFrames(8000, kDevice), 0);
    std::size_t last = 0;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (std::fabs(rest[i]) > 1e-3)
            last = i;
    EXPECT_NEAR(double(last), 3904, 100);
    EXPECT_FALSE(b->isPlaying());
    b->setRate(44100);

    // Stop and play again between two callbacks restarts cleanly from the position.
    b->setPosition(400);
    ASSERT_TRUE(b->play(false));
    b->stop();
    b->setPosition(800);
    ASSERT_TRUE(b->play(false));
    const std::vector<uint8_t> again = asS16(renderFrames(10, kDevice));
    EXPECT_TRUE(std::equal(again.begin(), again.end(), data.begin() + 800));
}

// Any command order, block size and rate: the position stays inside the buffer, the output
// stays finite and bounded (the filter may overshoot on full-scale noise), and a one-shot that ends
// is back at 0.
TEST(Mixer, RandomCommandsKeepTheInvariants)
{
    std::mt19937 gen(7);
    for (int round = 0; round < 40; ++round) {
        const std::size_t frames = 1 + gen() % 3000;
        const audio::WaveFormat format
            = round % 3 == 0 ? pcm(1, 11025, 8) : pcm(2, round % 3 == 1 ? 44100 : 48000, 16);
        std::vector<uint8_t> data(frames * format.blockAlign);
        for (uint8_t& v : data)
            v = uint8_t(gen());
        auto b = makeBuffer(format, data);
        ASSERT_TRUE(b);
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
            switch (gen() % 9) {
            case 0:
                b->setRate(int32_t(100 + gen() % 99901));
                break;
            case 1:
                b->setRate(44100);
                break;
            case 2:
                b->setPosition(gen() % (data.size() + 8));
                break;
            case 3:
                b->stop();
                break;
            case 4:
                b->play(gen() % 2 == 0);
                break;
            case 5: // up to the end exactly, at the device rate
                renderFrames(frames - b->position() / format.blockAlign, kDevice);
                break;
            default: {
                const bool wasOneShot = b->isPlaying() && !b->isLooping();
                const std::vector<float> out
                    = renderFrames(1 + gen() % 1500, kDevice, 1 + gen() % 600);
                for (float v : out)
                    ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0f) << v;
                if (wasOneShot && !b->isPlaying()) {
                    ASSERT_EQ(b->position(), 0u);
                }
                break;
            }
            }
            ASSERT_LT(b->position(), data.size());
            ASSERT_EQ(b->position() % format.blockAlign, 0u);
        }
    }
}

TEST(Mixer, RampsHaveNoStepLargerThanExpected)
{
    // A steady 0.5 DC: a control change can only move it by the ramp's slope per frame.
    const std::vector<uint8_t> dc = stereo16(20000, [](std::size_t) {
        return std::pair { 16384, 16384 };
    });
    struct Case {
        const char* name;
        void (*change)(StaticBuffer&);
        double maxStep; // per frame, full scale 1
        double endLeft, endRight;
    };
    const Case cases[] = {
        { "volume to silence", [](StaticBuffer& b) { b.setVolume(-10000); }, 0.5 / 256 * 1.01, 0,
            0 },
        { "pan full right", [](StaticBuffer& b) { b.setPan(10000); }, 0.5 / 256 * 1.01, 0, 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = makeBuffer(pcm(2, 44100, 16), dc);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->play(false));
        std::vector<float> out = renderFrames(1000, kDevice);
        c.change(*b);
        const std::vector<float> after = renderFrames(2000, kDevice, 100);
        out.insert(out.end(), after.begin(), after.end());
        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<float> x = channel(out, ch);
            double maxStep = 0;
            for (std::size_t i = 1; i < x.size(); ++i)
                maxStep = std::max(maxStep, double(std::fabs(x[i] - x[i - 1])));
            EXPECT_LE(maxStep, c.maxStep) << "channel " << ch;
            EXPECT_FLOAT_EQ(x.back(), float(ch == 0 ? c.endLeft : c.endRight)) << "channel " << ch;
            EXPECT_NEAR(x[1000 + 300], ch == 0 ? c.endLeft : c.endRight, 1e-6); // within ~7 ms
        }
    }

    // A rate jump of a sine: the steepest step stays that of the higher tone.
    const std::vector<uint8_t> tone = sine16(44100, 1000, 44100, 0.5);
    auto b = makeBuffer(pcm(2, 44100, 16), tone);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->play(false));
    std::vector<float> out = renderFrames(2000, kDevice);
    for (int32_t rate : { 88200, 60000, 44100, 30000, 44100 }) {
        b->setRate(rate);
        const std::vector<float> more = renderFrames(1000, kDevice, 128);
        out.insert(out.end(), more.begin(), more.end());
    }
    const std::vector<float> x = channel(out, 0);
    const double limit = 0.5 * 2 * std::numbers::pi * 2000 / 44100 * 1.05;
    for (std::size_t i = 1; i < x.size(); ++i)
        ASSERT_LE(std::fabs(x[i] - x[i - 1]), limit) << "frame " << i;
    // Nor does a steady level move when the resampler takes over from the bypass, follows
    // the rate, or hands back: it needs the sound before the switch to start cleanly.
    b->stop();
    auto level = makeBuffer(pcm(2, 44100, 16), dc);
    ASSERT_TRUE(level);
    ASSERT_TRUE(level->play(false));
    std::vector<float> steady = renderFrames(1000, kDevice);
    for (int32_t rate : { 60000, 44100, 22050, 44100 }) {
        level->setRate(rate);
        const std::vector<float> more = renderFrames(1000, kDevice, 128);
        steady.insert(steady.end(), more.begin(), more.end());
    }
    for (std::size_t i = 0; i < steady.size(); ++i)
        ASSERT_NEAR(steady[i], 0.5f, 0.005f) << "sample " << i;
}

TEST(Mixer, ManyChannelsAreDownmixedWithoutClipping)
{
    // Six channels at full scale, then the front left alone.
    std::vector<uint8_t> data;
    for (int i = 0; i < 200; ++i)
        for (int c = 0; c < 6; ++c)
            putS16(data, i < 100 || c == 0 ? 32767 : 0);
    auto b = makeBuffer(pcm(6, 44100, 16), data);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->play(false));
    const std::vector<float> out = renderFrames(200, kDevice);
    EXPECT_LE(out[0], 1.0f);
    EXPECT_GT(out[0], 0.9f);
    EXPECT_FLOAT_EQ(out[0], out[1]);
    EXPECT_GT(out[2 * 150], 0.3f);
    EXPECT_EQ(out[2 * 150 + 1], 0.0f);
}

TEST(SampleConvert, DeviceFormats)
{
    const float in[4] = { 0.5f, -1.0f, 2.0f, -0.25f }; // two frames; 2.0 clips
    struct Case {
        uint16_t format;
        int channels;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        { AUDIO_S16LSB, 2, { 0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0xE0 } },
        { AUDIO_S16MSB, 2, { 0x40, 0x00, 0x80, 0x00, 0x7F, 0xFF, 0xE0, 0x00 } },
        { AUDIO_U16LSB, 2, { 0x00, 0xC0, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x60 } },
        { AUDIO_U8, 2, { 0xC0, 0x00, 0xFF, 0x60 } },
        { AUDIO_S8, 2, { 0x40, 0x80, 0x7F, 0xE0 } },
        { AUDIO_S32LSB, 1, { 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x70 } }, // mono mixes
        { AUDIO_F32MSB, 2,
            { 0x3F, 0x00, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0xBE, 0x80,
                0x00, 0x00 } },
        { AUDIO_S16LSB, 3,
            { 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0xE0, 0x00, 0x00 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "format " << std::hex << c.format << " channels " << c.channels);
        ASSERT_TRUE(audio::sampleFormatSupported(c.format));
        std::vector<uint8_t> out(c.expected.size() + 4, 0xAA);
        uint8_t* end = audio::convertStereo(in, 2, c.channels, c.format, out.data());
        EXPECT_EQ(end - out.data(), std::ptrdiff_t(c.expected.size()));
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), out.begin()));
        EXPECT_EQ(out[c.expected.size()], 0xAA);
    }
    EXPECT_FALSE(audio::sampleFormatSupported(0x1234));
}

// render() says whether a source still needs the device: the engine closes it when none does.
TEST(Mixer, BusyExactlyWhileSomethingPlays)
{
    auto once = makeBuffer(pcm(2, 44100, 16), noise16(700, 9));
    auto silentLoop = makeBuffer(pcm(1, 44100, 16), std::vector<uint8_t>(2000, 0));
    ASSERT_TRUE(once && silentLoop);
    std::vector<float> block(512 * 2);
    EXPECT_FALSE(audio::Engine::instance().render(block, kDevice)); // nothing played yet

    ASSERT_TRUE(once->play(false));
    EXPECT_TRUE(audio::Engine::instance().render(block, kDevice));
    EXPECT_FALSE(audio::Engine::instance().render(block, kDevice)); // ended inside this block

    ASSERT_TRUE(silentLoop->play(true)); // playing silence is still playing
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(audio::Engine::instance().render(block, kDevice));
    silentLoop->stop();
    EXPECT_FALSE(audio::Engine::instance().render(block, kDevice));
}

// Resampled sounds keep their band up to near the edge: a tone at 88 % of the lower Nyquist
// frequency keeps its level and comes out clean, from a sound's own rate or a live rate.
TEST(Mixer, ResampledToneNearTheBandEdgeKeepsItsLevel)
{
    struct Case {
        uint32_t bufferRate;
        int32_t rate;
        double tone; // Hz in the data at its own rate
    };
    const Case cases[] = {
        { 48000, 48000, 19400 }, { 8000, 8000, 3500 },
        { 44100, 66150, 12933 }, // played at 1.5 times its rate: 19400 Hz out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bufferRate << " Hz data at " << c.rate << " Hz");
        auto b = makeBuffer(
            pcm(2, c.bufferRate, 16), sine16(c.bufferRate * 2, c.tone, c.bufferRate, 0.5));
        ASSERT_TRUE(b);
        b->setRate(c.rate);
        ASSERT_TRUE(b->play(true));
        renderFrames(8192, kDevice);
        const std::vector<float> x = channel(renderFrames(32768, kDevice), 0);
        const double out = c.tone * c.rate / c.bufferRate;
        EXPECT_NEAR(20 * std::log10(rms(x) / (0.5 / std::sqrt(2.0))), 0.0, 0.02);
        EXPECT_LT(thdPlusNoise(x, out, kDevice), -85.0);
    }
}

// The rate slider dragged over its whole range and back, a step every block: no click, the
// steepest step stays that of the highest tone passed through.
TEST(Mixer, RateDragOverTheWholeRangeIsClickFree)
{
    auto b = makeBuffer(pcm(2, 44100, 16), sine16(44100, 220, 44100, 0.5));
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->play(true));
    std::vector<float> out = renderFrames(1024, kDevice);
    double rate = StaticBuffer::kRateMin, factor = 1.05;
    while (rate >= StaticBuffer::kRateMin) {
        b->setRate(int32_t(std::lround(rate)));
        const std::vector<float> block = renderFrames(128, kDevice, 128);
        out.insert(out.end(), block.begin(), block.end());
        rate *= factor;
        if (rate > StaticBuffer::kRateMax)
            rate = StaticBuffer::kRateMax, factor = 1 / factor;
    }
    const std::vector<float> x = channel(out, 0);
    const double limit
        = 0.5 * 2 * std::numbers::pi * 220.0 * StaticBuffer::kRateMax / 44100 / kDevice * 1.05;
    for (std::size_t i = 1; i < x.size(); ++i)
        ASSERT_LE(std::fabs(x[i] - x[i - 1]), limit) << "frame " << i;
}
