// Songs play at the loudness of typical recordings whatever their density or instruments,
// measured with the standard meter on what the sequencer renders at the gain the song level
// gives it; the limiter only catches the rare peak and nothing reaches full scale.

#include "mci/MidiFixture.h"
#include "platform/midi/MidiChase.h"
#include "platform/midi/Sequencer.h"
#include "platform/midi/SongLevel.h"
#include "platform/midi/SynthHost.h"
#include "support/TestSoundFont.h"

#include <ebur128.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 44100;
// 441 frames, which is 882 floats of interleaved stereo.
constexpr std::size_t kTenMs = kRate / 100;

} // namespace

TEST(SongLevel, SongsPlayAtTheTargetLoudnessWithTheLimiterRarelyActive)
{
    midi::SynthHost& host = midi::SynthHost::instance();
    host.setSoundFontPath(testsupport::testSoundFont());
    fluid_synth_t* synth = host.synth();
    // A synth alone is not enough: the loudness depends on the SoundFont, so the test runs only if
    // this very one was loaded.
    if (!synth || host.loadedPath() != testsupport::testSoundFont())
        GTEST_SKIP() << "test SoundFont not installed";
    host.setSampleRate(kRate);

    const struct Song {
        const char* name;
        std::vector<uint8_t> bytes;
    } songs[] = {
        { "sixteen dense channels", fixture::dense(6) },
        { "every channel at full velocity", fixture::wall(6) },
        { "band", fixture::band(6) },
        { "piano, two hands", fixture::pianoHands(6) },
        { "soft flute", fixture::solo(6, 73, 64) },
        { "church organ", fixture::solo(6, 19, 100) },
        { "drums alone", fixture::drums(6) },
    };
    for (const Song& song : songs) {
        SCOPED_TRACE(song.name);
        const std::optional<midi::MidiFile> file = midi::MidiFile::parse(song.bytes);
        ASSERT_TRUE(file);
        host.usePresets(midi::presetsOf(*file));
        const float gain
            = midi::songGain(*file, [&](midi::PresetId p) { return host.presetLevel(p); });
        midi::Sequencer sequencer(*file, synth, kRate, gain);
        // Chasing to event 0 applies no events, so the song starts from an untouched state and
        // plays through to its full length.
        sequencer.play(0, sequencer.frameOf(file->lengthUs()), 0, midi::chaseTo(*file, 0));

        ebur128_state* meter = ebur128_init(2, kRate, EBUR128_MODE_I);
        std::vector<float> block(2 * kTenMs);
        std::size_t blocks = 0, limited = 0, fullScale = 0;
        while (sequencer.busy()) {
            // Cleared each time so that nothing of the previous block can reach the meter again.
            std::fill(block.begin(), block.end(), 0.0f);
            sequencer.render(block.data(), kTenMs);
            ebur128_add_frames_float(meter, block.data(), kTenMs);
            ++blocks;
            // The threshold is 10 to the power of -1/20, a cut of 1 dB. The comparison adds 1 for
            // each block whose lowest gain is below it.
            limited += sequencer.takeLowestLimiterGain() < 0.891251f; // more than 1 dB
            // This counts single samples, not blocks, and one at exactly 1.0 is enough to fail the
            // song.
            for (const float v : block)
                fullScale += std::fabs(v) >= 1.0f;
        }
        double loudness = 0;
        // The integrated loudness covers everything fed so far, so it is read only once the song
        // has ended.
        ebur128_loudness_global(meter, &loudness);
        ebur128_destroy(&meter);

        EXPECT_NEAR(loudness, midi::kTargetLoudness, 3.0);
        EXPECT_EQ(fullScale, 0u);
        // The bound is strict: of 1000 blocks at most 9 may be limited. It also fails a song that
        // rendered no blocks, since 0 is not less than 0.
        EXPECT_LT(double(limited), 0.01 * double(blocks));
    }
}
