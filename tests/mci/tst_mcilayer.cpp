// The media layer through the real devices, the engine rendered by hand.

#include "CloseAll.h"
#include "LayerHelpers.h"
#include "MidiFixture.h"
#include "SoundFiles.h"
#include "platform/midi/PeakLimiter.h"
#include "platform/midi/SongLevel.h"

#include <QCoreApplication>
#include <QDir>

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

using layer::send;

namespace {

// Set by main to the directory inside its Process object, and valid only while that object lives.
const testsupport::TempDir* g_dir = nullptr;

// Dereferences g_dir without a check, so call it from test bodies, not from static initialisers,
// which run before main sets the pointer.
std::string tempPath(const std::string& name) { return g_dir->path() + "/" + name; }

using soundfiles::decode;
using soundfiles::signal;
using soundfiles::writeWav;

bool haveSoundFont() { return layer::haveTestSoundFont(); }

} // namespace

// The table is one script, not a set of independent cases: alias w is opened by the second row,
// used by those after it and closed near the middle, after which it must be unknown. Moving a row
// can therefore change what later rows should expect. Opening as W and asking for w also checks
// that alias case is ignored.
TEST(MciCommands, GrammarQuotingAndErrors)
{
    // The name carries blanks and the words " alias " and " type ": quoted, they change nothing.
    const std::string tricky = tempPath("a alias b type sequencer.wav");
    // 44100 frames at 44100 Hz last 1000 ms, the length that the table expects and the limit that
    // makes "from 2000" out of range.
    ASSERT_TRUE(writeWav(tricky, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, signal(44100)));
    // Splits the length over two path components, 200 letters n for the directory and 200 letters
    // m for the file. The whole path passes 400 characters while neither component goes over the
    // usual limit of 255 bytes for a name.
    const std::string longName
        = tempPath(std::string(300, 'n').substr(0, 200) + "/" + std::string(200, 'm') + ".wav");
    // writeWav creates a file but no directories, so without this step the long path could not be
    // opened for writing.
    QDir().mkpath(QString::fromStdString(longName.substr(0, longName.rfind('/'))));
    // 800 frames at 8000 Hz give the 100 ms expected of alias long; in the same way the 4000
    // frames of take.flac give 500.
    ASSERT_TRUE(writeWav(longName, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, signal(800)));
    ASSERT_GT(longName.size(), 400u);
    // Three bytes that are no sound file. Opened by name alone, the extension selects no device;
    // with "type waveaudio" the device is chosen and the content is refused, so the two rows
    // expect different errors.
    fixture::writeFile(tempPath("x.xyz"), { 1, 2, 3 });
    // "/ALL" with "/M": any format libsndfile reads, by its own name; a ".wav" must be one.
    ASSERT_TRUE(
        writeWav(tempPath("take.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, signal(4000)));
    // AIFF content under a .wav name: libsndfile could read it, yet the open must fail with
    // InvalidFile.
    ASSERT_TRUE(
        writeWav(tempPath("aiff.wav"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1, signal(800)));

    // The reply is compared for failing commands too, so an error must leave it empty.
    struct Case {
        std::string command;
        mci::Error code;
        std::string reply;
    } cases[] = {
        { "open " + tricky + " alias w", mci::Error::UnknownDeviceType,
            "" }, // unquoted: "type sequencer.wav"
        { "OPEN \"" + tricky + "\" ALIAS W", mci::Error::Ok, "" },
        { "status w length", mci::Error::Ok, "1000" },
        { "Status W Device Type", mci::Error::Ok, "waveaudio" },
        { "status w mode", mci::Error::Ok, "stopped" },
        { "open \"" + tricky + "\" alias W", mci::Error::AliasInUse, "" },
        { "set w time format milliseconds", mci::Error::Ok, "" },
        { "set w time format frames", mci::Error::Unsupported, "" },
        { "status w time format", mci::Error::Ok, "milliseconds" },
        { "play w from 2000", mci::Error::OutOfRange, "" },
        { "play w from 500 to 100", mci::Error::OutOfRange, "" },
        { "play w from x", mci::Error::BadNumber, "" },
        { "play w from -5", mci::Error::BadNumber, "" },
        { "play w from 99999999999", mci::Error::BadNumber, "" },
        { "play w from", mci::Error::MissingParameter, "" },
        { "play w wait", mci::Error::Unsupported, "" },
        { "play w sideways", mci::Error::BadKeyword, "" },
        { "status w colour", mci::Error::BadKeyword, "" },
        { "seek w to 250", mci::Error::Ok, "" },
        { "status w position", mci::Error::Ok, "250" },
        { "seek w to end", mci::Error::Ok, "" },
        { "status w position", mci::Error::Ok, "1000" },
        { "close w", mci::Error::Ok, "" },
        { "status w length", mci::Error::UnknownDevice, "" },
        { "close w", mci::Error::UnknownDevice, "" },
        { "open \"" + longName + "\" alias long", mci::Error::Ok, "" },
        { "status long length", mci::Error::Ok, "100" },
        { "close long", mci::Error::Ok, "" },
        { "open \"" + tempPath("a\"b.wav") + "\" alias q", mci::Error::ExtraCharacters, "" },
        { "open \"" + tempPath("unterminated.wav"), mci::Error::NoClosingQuote, "" },
        { "open \"" + tempPath("missing.wav") + "\" alias m", mci::Error::CannotOpenFile, "" },
        { "open \"" + tempPath("x.xyz") + "\" alias x", mci::Error::UnknownDeviceType, "" },
        { "open \"" + g_dir->path() + "\" type waveaudio alias d", mci::Error::CannotOpenFile, "" },
        { "open \"" + tempPath("x.xyz") + "\" type waveaudio alias x", mci::Error::InvalidFile,
            "" },
        { "open \"" + tempPath("take.flac") + "\" alias f", mci::Error::Ok, "" },
        { "status f device type", mci::Error::Ok, "waveaudio" },
        { "status f length", mci::Error::Ok, "500" },
        { "close f", mci::Error::Ok, "" },
        { "open \"" + tempPath("aiff.wav") + "\" alias a", mci::Error::InvalidFile, "" },
        { "frobnicate w", mci::Error::UnknownCommand, "" },
        { "", mci::Error::UnknownCommand, "" },
        { "close", mci::Error::MissingParameter, "" },
        { "STOP PlayingMIDI", mci::Error::UnknownDevice, "" },
        { "CLOSE PlayingMIDI", mci::Error::UnknownDevice, "" },
    };
    for (const Case& c : cases) {
        // Names the command in a failure message. The checks below are not fatal, so the remaining
        // rows still run after a mismatch, though they may then fail as a consequence.
        SCOPED_TRACE(c.command);
        const mci::Result r = send(c.command);
        EXPECT_EQ(r.code, c.code) << mci::errorText(r.code);
        EXPECT_EQ(r.reply, c.reply);
    }
}

// Notice codes: 1 successful, 2 superseded, 4 aborted, 8 failure. Each test opens "n", a
// 100 ms sound; the listener closes it after the test.
static void openNoticeSound()
{
    const std::string path = tempPath("notice.wav");
    // 4410 frames at 44100 Hz make the 100 ms. A fatal assertion returns from this helper only,
    // which is why the callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(writeWav(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, signal(4410)));
    ASSERT_EQ(send("open \"" + path + "\" alias n").code, mci::Error::Ok);
}

// Nothing is rendered between the two plays, so the first cannot run out and its only possible end
// is being replaced. The second is still running at the check and has sent nothing yet, hence a
// single code 2.
TEST(MciNotices, PlayWithNotifySupersedesTheRunningOne)
{
    ASSERT_NO_FATAL_FAILURE(openNoticeSound());
    layer::NoticeCatcher catcher;
    EXPECT_EQ(send("play n from 0 notify", &catcher).code, mci::Error::Ok);
    EXPECT_EQ(send("play n from 0 notify", &catcher).code, mci::Error::Ok);
    layer::deliver();
    EXPECT_EQ(catcher.codes, std::vector<int>({ 2 }));
}

TEST(MciNotices, StopAbortsTheRunningPlay)
{
    ASSERT_NO_FATAL_FAILURE(openNoticeSound());
    layer::NoticeCatcher catcher;
    send("play n from 0 notify", &catcher);
    // The stop is given the catcher but carries no "notify", so it earns no notice of its own; the
    // one code expected belongs to the play.
    EXPECT_EQ(send("stop n", &catcher).code, mci::Error::Ok);
    layer::deliver();
    EXPECT_EQ(catcher.codes, std::vector<int>({ 4 }));
}

TEST(MciNotices, PlayThatRunsOutSucceedsAndStopsAtTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(openNoticeSound());
    layer::NoticeCatcher catcher;
    send("play n from 0 notify", &catcher);
    std::vector<float> out;
    // 200 ms is twice the length of the sound, so the end falls inside the render. The position
    // must then rest at 100, not run on with the rendered time.
    layer::render(out, layer::framesOf(200));
    EXPECT_EQ(catcher.codes, std::vector<int>({ 1 }));
    EXPECT_EQ(send("status n position").reply, "100");
    EXPECT_EQ(send("status n mode").reply, "stopped");
}

TEST(MciNotices, FailedPlayWithNotifyReportsFailureAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(openNoticeSound());
    layer::NoticeCatcher catcher;
    // The start lies beyond the 100 ms sound. The error comes back from the command itself, and
    // because "notify" was given the catcher must also receive code 8.
    EXPECT_EQ(send("play n from 5000 notify", &catcher).code, mci::Error::OutOfRange);
    layer::deliver();
    EXPECT_EQ(catcher.codes, std::vector<int>({ 8 }));
}

TEST(MciNotices, CloseAbortsTheRunningPlayAndNothingFollows)
{
    ASSERT_NO_FATAL_FAILURE(openNoticeSound());
    layer::NoticeCatcher catcher;
    send("play n from 0 notify", &catcher);
    // Sent without a catcher: the abort notice goes to the one that the play registered.
    send("close n");
    layer::deliver();
    EXPECT_EQ(catcher.codes, std::vector<int>({ 4 }));
    std::vector<float> out;
    // Long enough for the sound to have finished had it gone on playing; the unchanged list shows
    // that no late code 1 follows the abort.
    layer::render(out, layer::framesOf(200));
    EXPECT_EQ(catcher.codes, std::vector<int>({ 4 }));
}

// Two references are used. The device output must equal libsndfile's own decoding sample for
// sample, and that decoding must stay near the generated signal, so a badly written test file
// cannot pass unnoticed.
TEST(WaveAudio, DecodesEveryEncodingToTheRightSamples)
{
    const std::vector<float> original = signal(11025);
    struct Case {
        const char* name;
        int format;
        int channels;
        // The bounds follow the sample resolution where there is one: a 16-bit step is 1/32768,
        // about 0.00003, under 1e-4, and an 8-bit step is 1/128, about 0.0078, under 1e-2. Float
        // must come back exactly, while the companded and ADPCM formats get wider room.
        double codecTolerance; // how far the codec itself may stray from the signal
    } cases[] = {
        { "pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1e-4 },
        { "pcm8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 1e-2 },
        { "pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 1e-6 },
        { "pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 1e-6 },
        { "float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 0 },
        { "mu-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 2, 0.02 },
        { "a-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 2, 0.02 },
        { "ima-adpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, 0.1 },
        { "ms-adpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 0.1 },
        { "extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 1e-4 },
        { "gsm mono", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(std::string(c.name) + ".wav");
        if (c.channels == 1) {
            // writeWav takes the left sample of a pair for a mono file. Copying left over right
            // first makes the stereo buffer describe the same sound that the file will hold.
            std::vector<float> mono = original;
            for (std::size_t i = 1; i < mono.size(); i += 2)
                mono[i] = mono[i - 1];
            ASSERT_TRUE(writeWav(path, c.format, 44100, 1, mono));
        } else {
            ASSERT_TRUE(writeWav(path, c.format, 44100, 2, original));
        }
        const std::vector<float> expected = decode(path);
        ASSERT_EQ(send("open \"" + path + "\" alias wa").code, mci::Error::Ok);
        ASSERT_EQ(send("play wa from 0").code, mci::Error::Ok);
        std::vector<float> out;
        // Renders four blocks past the end of the sound, so there is output in which to check for
        // silence.
        layer::render(out, expected.size() / 2 + 4 * layer::kBlock);
        // Rates equal: the device plays exactly what the decoder gives, then silence.
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(out[i], expected[i]) << "at " << i;
        EXPECT_EQ(layer::peak(out, expected.size() / 2, out.size() / 2), 0.0);
        // Largest distance between the decoded file and the signal. Only the common length is
        // compared, as a block codec may decode to more samples than were written. In the mono
        // case clearing the lowest index bit selects the left sample for both channels: index 7
        // reads original[6].
        double worst = 0;
        for (std::size_t i = 0; i < std::min(expected.size(), original.size()); ++i)
            worst = std::max(worst,
                std::fabs(double(expected[i])
                    - double(c.channels == 1 ? original[i & ~std::size_t(1)] : original[i])));
        // The mono GSM case is held to the exact comparison with the decoder above, not to a
        // distance from the signal.
        if (c.channels == 2) {
            EXPECT_LE(worst, c.codecTolerance);
        }
        send("close wa");
    }
}

TEST(WaveAudio, ResamplesToTheDeviceRate)
{
    // 22050 Hz, one second of a 1 kHz tone: at 44100 it lasts one second and keeps its pitch.
    const int rate = 22050;
    // Both channels carry the same tone, so measuring the left one later is enough.
    std::vector<float> tone(std::size_t(rate) * 2);
    for (int i = 0; i < rate; ++i)
        tone[2 * std::size_t(i)] = tone[2 * std::size_t(i) + 1]
            = float(0.5 * std::sin(2 * M_PI * 1000 * i / rate));
    const std::string path = tempPath("tone22050.wav");
    ASSERT_TRUE(writeWav(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2, tone));
    layer::NoticeCatcher catcher;
    ASSERT_EQ(send("open \"" + path + "\" alias r").code, mci::Error::Ok);
    EXPECT_EQ(send("status r length").reply, "1000");
    send("play r from 0 notify", &catcher);
    std::vector<float> out;
    // 200 ms more than the tone lasts, so its end and its notice both fall inside the render.
    layer::render(out, layer::framesOf(1200));
    EXPECT_EQ(catcher.codes, std::vector<int>({ 1 }));
    const std::size_t start = layer::onset(out, 0, 0.05);
    // Last frame whose left sample is above the threshold. The scan runs to the end of the output
    // because a sine passes through zero in each cycle, and stopping at the first quiet sample
    // would end it within the first one.
    std::size_t last = start;
    for (std::size_t f = start + 1; f < out.size() / 2; ++f) {
        if (std::fabs(out[2 * f]) > 0.05)
            last = f;
    }
    // 22050 source frames must become about 44100 device frames. The 100 frames allowed, some 2.3
    // ms, cover the threshold crossings and the resampler's edges.
    EXPECT_NEAR(double(last - start), 44100.0, 100.0);
    // The 1 kHz tone over 0.8 s from 0.1 s in, within 0.25%.
    const std::vector<float> middle = testsupport::channel(out, 0, start + 4410, start + 4410 * 9);
    EXPECT_NEAR(testsupport::frequencyOf(middle, layer::rate()), 1000.0, 2.5);
    send("close r");
}

TEST(Sequencer, PlaysTheWholeFileAndEndsOnTime)
{
    if (!haveSoundFont())
        GTEST_SKIP() << "test SoundFont not installed";
    const std::string path = tempPath("one second.mid");
    fixture::writeFile(path, fixture::oneNote(1000));
    layer::NoticeCatcher catcher;
    ASSERT_EQ(send("open \"" + path + "\" alias s").code, mci::Error::Ok);
    EXPECT_EQ(send("status s length").reply, "1000");
    ASSERT_EQ(send("play s from 0 notify", &catcher).code, mci::Error::Ok);
    EXPECT_EQ(send("status s mode").reply, "playing");

    std::vector<float> out;
    // Number of frames rendered when the notice arrived. It stays 0 if none comes, which fails the
    // lower bound below.
    std::size_t endFrame = 0;
    // render appends to out as it goes, so the size seen inside the callback tells when the notice
    // came. Both variables are captured by reference and must live for as long as notices can
    // arrive.
    catcher.onNotice = [&](int) { endFrame = out.size() / 2; };
    layer::render(out, layer::framesOf(1500));
    EXPECT_EQ(catcher.codes, std::vector<int>({ 1 }));
    // The end is seen in the period that contains it.
    EXPECT_GE(endFrame, layer::framesOf(1000));
    EXPECT_LT(endFrame, layer::framesOf(1000) + layer::kBlock);
    // The window leaves out the attack and the end of the note, so it shows that the note sounds
    // in between.
    EXPECT_GT(layer::peak(out, layer::framesOf(100), layer::framesOf(900)), 0.02);
    EXPECT_EQ(send("status s position").reply, "1000");
    EXPECT_EQ(send("status s mode").reply, "stopped");
    send("close s");
}

TEST(Sequencer, SeekLandsOnTimeWithNoHangingNoteAndChasedState)
{
    if (!haveSoundFont())
        GTEST_SKIP() << "test SoundFont not installed";
    // An organ note 60 from 0 to 1 s (it sustains: a note left hanging by a seek would sound
    // on at full level); at 1.5 s piano, pitch-bend range 12 and a full bend up; note 72 from
    // 2 s to 3 s, which sounds an octave up when the program and the bend are chased.
    auto make = [](bool bend) {
        // Without a tempo event a MIDI file runs at 120 beats a minute, so at 480 ticks a beat 960
        // ticks are one second. The deltas 960, 480, 480 and 960 put the events at 1, 1.5, 2 and 3
        // s. Controllers 101 and 100 at zero select the bend range, and controller 6 sets it to 12
        // semitones.
        fixture::Track t;
        t.event(0, { 0xC0, 19 })
            .event(0, { 0xB0, 101, 0 })
            .event(0, { 0xB0, 100, 0 })
            .event(0, { 0xB0, 6, 12 });
        t.event(0, { 0x90, 60, 100 }).event(960, { 0x80, 60, 0 });
        // The bend is a 14-bit value, low seven bits first. 0x7F 0x7F is 16383, the full octave
        // up; 0x7F 0x40 is 8319, just 127 above the centre at 8192, or about 0.19 of a semitone.
        // The two files differ in nothing else.
        t.event(480, { 0xC0, 0 }).event(0, { 0xE0, 0x7F, uint8_t(bend ? 0x7F : 0x40) });
        t.event(480, { 0x90, 72, 100 }).event(960, { 0x80, 72, 0 }).end();
        return fixture::smf(0, 480, { t });
    };
    const std::string bent = tempPath("bent.mid"), plain = tempPath("plain.mid");
    fixture::writeFile(bent, make(true));
    fixture::writeFile(plain, make(false));

    // Plays a file without a seek, as a reference. 2600 ms takes in the first 600 ms of note 72.
    // The alias must be closed before returning, since later opens use the same name.
    auto straight = [&](const std::string& path) {
        std::vector<float> out;
        send("open \"" + path + "\" alias s");
        send("play s from 0");
        layer::render(out, layer::framesOf(2600));
        send("close s");
        return out;
    };
    const std::vector<float> straightBent = straight(bent);
    const std::vector<float> straightPlain = straight(plain);
    // One threshold for every onset: a tenth of note 72's peak in the play-through.
    const double threshold
        = 0.1 * layer::peak(straightBent, layer::framesOf(1900), layer::framesOf(2600));

    ASSERT_EQ(send("open \"" + bent + "\" alias s").code, mci::Error::Ok);
    send("play s from 0");
    std::vector<float> before;
    layer::render(before, layer::framesOf(500));
    // Proves that note 60 is sounding just before the seek; otherwise the quiet found after it
    // would show nothing.
    ASSERT_GT(layer::peak(before, layer::framesOf(400), layer::framesOf(500)), threshold);
    // 1750 ms lies after the program change and the bend at 1.5 s and before note 72 at 2 s.
    // Playing on from here never reaches those two events, so they can take effect only if the
    // seek applies them.
    ASSERT_EQ(send("play s from 1750").code, mci::Error::Ok);
    EXPECT_EQ(send("status s position").reply, "1750");
    std::vector<float> after;
    // Covers song time 1750 to 2350 ms, with note 72 due 250 ms into the buffer.
    layer::render(after, layer::framesOf(600));
    send("close s");

    // Note 60 was sounding at the seek: it is cut at once, and until note 72 at 2 s only what
    // the synth's reset leaves of the reverb remains, far below a held note.
    EXPECT_LT(layer::peak(after, layer::framesOf(20), layer::framesOf(240)), 0.5 * threshold);
    // The search starts at 1900 ms, past note 60, which would otherwise be found first. The search
    // after the seek likewise skips its first 100 ms.
    const std::size_t straightOnset = layer::onset(straightBent, layer::framesOf(1900), threshold);
    const std::size_t seekOnset = layer::onset(after, layer::framesOf(100), threshold);
    // SIZE_MAX means that no onset was found; the test stops here, before that value enters the
    // arithmetic below.
    ASSERT_NE(seekOnset, SIZE_MAX);
    // Taking 1750 ms off the play-through's onset moves it to the time base of the buffer after
    // the seek: an onset at 2000 ms becomes 250, and an equal seek onset gives 0.
    const double landedMs = (double(seekOnset) - double(straightOnset - layer::framesOf(1750)))
        * 1000.0 / layer::rate();
    EXPECT_LT(std::fabs(landedMs), 10.0);

    // The chased bend: the note after the seek matches the bent play-through, not the plain.
    auto similarity = [&](const std::vector<float>& a, std::size_t a0, const std::vector<float>& b,
                          std::size_t b0) {
        // Compares 200 ms of the left channels by normalised correlation: 1 means the same shape
        // whatever the level, near 0 means unrelated.
        const std::size_t n = layer::framesOf(200);
        double best = 0;
        // An onset found by threshold is not exact to the sample, so the best of the shifts up to
        // 128 frames either way counts, about 2.9 ms at 44100 Hz.
        for (int lag = -128; lag <= 128; ++lag) {
            double ab = 0, aa = 0, bb = 0;
            for (std::size_t i = 0; i < n; ++i) {
                // The shift is added in signed arithmetic because it can be negative. b0 must be
                // at least 128, and b must hold 200 ms plus 128 frames after it; the onsets near 2
                // s in a 2.6 s buffer leave that room.
                const double x = a[2 * (a0 + i)], y = b[2 * std::size_t(int64_t(b0 + i) + lag)];
                ab += x * y;
                aa += x * x;
                bb += y * y;
            }
            // The tiny term keeps silence from dividing zero by zero. Starting from 0 makes an
            // inverted match count as no match.
            best = std::max(best, ab / std::sqrt(aa * bb + 1e-30));
        }
        return best;
    };
    // Starts 50 ms after the onset, so the steady part of the note is compared more than its
    // attack.
    const std::size_t a0 = seekOnset + layer::framesOf(50);
    const std::size_t s0 = straightOnset + layer::framesOf(50);
    EXPECT_GT(similarity(after, a0, straightBent, s0), 0.9);
    EXPECT_LT(
        similarity(after, a0, straightPlain,
            layer::onset(straightPlain, layer::framesOf(1900), threshold) + layer::framesOf(50)),
        0.6);
}

TEST(Sequencer, BadFilesFailOrPlaySafely)
{
    if (!haveSoundFont())
        GTEST_SKIP() << "test SoundFont not installed";
    fixture::Track longDelta, tempo0, running;
    // 0x0FFFFFFF is the largest delta a MIDI file can encode. At 960 ticks a beat and 120 beats a
    // minute it lasts almost 39 hours, so the length computation has to cope with a very late end.
    longDelta.event(0, { 0x90, 60, 100 }).event(0x0FFFFFFF, { 0x80, 60, 0 }).end();
    tempo0.tempo(0, 0).event(0, { 0x90, 60, 100 }).event(480, { 0x80, 60, 0 }).end();
    // Begins with data bytes, although no earlier status byte exists for running status to repeat;
    // the open must refuse it.
    running.event(0, { 60, 100 }).end();
    const std::vector<uint8_t> good = fixture::oneNote(300);
    // The code is what the open must return. The files expected to open are also played, and the
    // truncated one is among them: it loses its last 6 bytes, yet what remains must still load.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        mci::Error code;
    } cases[] = {
        { "truncated", std::vector<uint8_t>(good.begin(), good.end() - 6), mci::Error::Ok },
        { "garbage", std::vector<uint8_t>(64, 0xEE), mci::Error::InvalidFile },
        { "no tracks", fixture::smf(1, 480, {}), mci::Error::InvalidFile },
        { "huge delta", fixture::smf(0, 960, { longDelta }), mci::Error::Ok },
        { "tempo 0", fixture::smf(0, 480, { tempo0 }), mci::Error::Ok },
        { "running status at start", fixture::smf(0, 480, { running }), mci::Error::InvalidFile },
        { "empty", {}, mci::Error::InvalidFile },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(std::string(c.name) + ".mid");
        fixture::writeFile(path, c.bytes);
        ASSERT_EQ(send("open \"" + path + "\" alias bad").code, c.code);
        if (c.code == mci::Error::Ok) {
            // Asks for a notice without naming a catcher, so the play must also be accepted with
            // nobody to receive it.
            EXPECT_EQ(send("play bad from 0 notify").code, mci::Error::Ok);
            std::vector<float> out;
            layer::render(out, layer::framesOf(700));
            // Odd timing in a file must not turn into NaN or infinite samples, which would slip
            // through a check on peaks.
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v));
            // In the long-delta case the song is still running here, so this also covers closing
            // in the middle of a play.
            EXPECT_EQ(send("close bad").code, mci::Error::Ok);
        }
    }
}

// Through the layer, as the player plays them: songs at the target loudness (the standard
// meter's gated measure), none reaching full scale or passing the limiter's ceiling.
TEST(SynthLevel, SongsPlayAtTheTargetLoudnessWithoutClipping)
{
    if (!haveSoundFont())
        GTEST_SKIP() << "test SoundFont not installed";
    // From one soft instrument to sixteen busy channels, so a single fixed gain would hardly bring
    // them all to the same loudness.
    const struct Song {
        const char* name;
        std::vector<uint8_t> bytes;
    } songs[] = {
        { "sixteen dense channels", fixture::dense(4) },
        { "band", fixture::band(4) },
        { "piano, two hands", fixture::pianoHands(4) },
        { "solo piano", fixture::solo(4, 0, 80) },
        { "soft flute", fixture::solo(4, 73, 64) },
        { "strings", fixture::solo(4, 48, 90) },
        { "church organ", fixture::solo(4, 19, 100) },
    };
    for (const Song& song : songs) {
        SCOPED_TRACE(song.name);
        const std::string path = tempPath(std::string(song.name) + ".mid");
        fixture::writeFile(path, song.bytes);
        ASSERT_EQ(send("open \"" + path + "\" alias song").code, mci::Error::Ok);
        // The length is in milliseconds and must be a number, since std::stoi throws on anything
        // else.
        const int length = std::stoi(send("status song length").reply);
        send("play song from 0");
        std::vector<float> out;
        // Stops at the song's own end, so the release tail after it is not part of the
        // measurement.
        layer::render(out, layer::framesOf(length));
        send("close song");
        double peak = 0;
        std::size_t clipped = 0;
        for (const float v : out) {
            peak = std::max(peak, double(std::fabs(v)));
            // Counts samples at or beyond full scale on both channels; the comparison adds 1 or 0.
            clipped += std::fabs(v) >= 1.0f;
        }
        ebur128_state* meter = ebur128_init(2, unsigned(layer::rate()), EBUR128_MODE_I);
        // The meter expects frames, not samples: the buffer is interleaved stereo, so passing its
        // full size would read twice as far as it reaches.
        ebur128_add_frames_float(meter, out.data(), out.size() / 2);
        double loudness = 0;
        ebur128_loudness_global(meter, &loudness);
        ebur128_destroy(&meter);
        EXPECT_EQ(clipped, 0u);
        // The factor leaves room only for float rounding at the ceiling.
        EXPECT_LE(peak, midi::PeakLimiter::kCeiling * (1 + 1e-6));
        EXPECT_NEAR(loudness, midi::kTargetLoudness, 3.0);
    }
}

// A note's release and reverb ring until the synth is silent, not to a fixed cut; then the
// sequencer stops rendering.
TEST(Sequencer, TheTailRingsOutToSilence)
{
    if (!haveSoundFont())
        GTEST_SKIP() << "test SoundFont not installed";
    const std::string path = tempPath("tail.mid");
    fixture::writeFile(path, fixture::oneNote(300, 60, 48));
    layer::NoticeCatcher catcher;
    ASSERT_EQ(send("open \"" + path + "\" alias t").code, mci::Error::Ok);
    send("play t from 0 notify", &catcher);
    std::vector<float> out;
    // Far longer than the 300 ms note. The end notice does not stop the render, so the buffer also
    // holds what rings on after it.
    layer::render(out, layer::framesOf(12000));
    // The song has already ended, so closing adds no abort and the list keeps its single code 1.
    send("close t");
    EXPECT_EQ(catcher.codes, std::vector<int>({ 1 }));
    std::size_t last = 0; // one past the last frame with any sound
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
        // Compares with exact zero on purpose: a dying tail still gives tiny non-zero samples,
        // while a sequencer that no longer renders gives none.
        if (out[2 * f] != 0.0f || out[2 * f + 1] != 0.0f)
            last = f + 1;
    }
    ASSERT_LT(last, out.size() / 2) << "still rendering after 12 s";
    // At least half a second must follow the 300 ms note, or the tail was cut short: 800 ms is
    // 35280 frames at 44100 Hz.
    EXPECT_GT(last, layer::framesOf(300 + 500));
    // Where rendering stopped the tail had died away: below -100 dBFS, no audible cut.
    EXPECT_LT(layer::peak(out, last - layer::framesOf(20), last), 1e-5);
}

int main(int argc, char** argv)
{
    // Owns the temporary directory, so it has to live until RUN_ALL_TESTS returns.
    layer::Process<QCoreApplication> process(argc, argv);
    g_dir = &process.dir;
    ::testing::InitGoogleTest(&argc, argv);
    // Must be in place before the tests run. The notice tests leave alias n open, and without the
    // closing the next of them would find the name in use.
    layer::closeAllAfterEachTest();
    // Also runs the test defined below main, because TEST registers its test during static
    // initialisation.
    return RUN_ALL_TESTS();
}

// Random command sequences on both devices: every play with notify gets exactly one notice,
// sooner or later, and the position never passes the length.
TEST(MciNotices, EveryNotifiedPlayGetsOneNotice)
{
    // 2205 frames at 22050 Hz are 100 ms. Start positions are drawn from 0 to 119, so some lie
    // past the end and exercise the failure notice; the MIDI file lasts 150 ms.
    const std::string wav = tempPath("random.wav");
    ASSERT_TRUE(writeWav(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, signal(2205)));
    std::vector<std::string> paths { wav };
    if (haveSoundFont()) {
        paths.push_back(tempPath("random.mid"));
        fixture::writeFile(paths.back(), fixture::oneNote(150));
    }
    // A fixed seed repeats the same sequence in each run. The generator is not reseeded between
    // the paths, so the second device gets different commands from the first.
    std::mt19937 gen(5);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        layer::NoticeCatcher catcher;
        int notified = 0;
        // The test's own record of whether alias r exists. It follows the result codes, not the
        // commands sent, because a second open or a close without a device fails and changes
        // nothing.
        bool open = false;
        std::vector<float> out;
        for (int step = 0; step < 400; ++step) {
            // Of ten values, three start a notified play and three render, so plays are variously
            // superseded, aborted, refused or left to run out.
            const unsigned pick = gen() % 10;
            std::string command;
            bool notify = false;
            switch (pick) {
            case 0:
                command = "open \"" + path + "\" alias r";
                break;
            case 1:
                command = "close r";
                break;
            case 2:
            case 3:
                command = "play r from " + std::to_string(gen() % 120) + " notify";
                notify = true;
                break;
            case 4:
                command = "play r notify";
                notify = true;
                break;
            case 5:
                command = "stop r";
                break;
            case 6:
                command = "seek r to " + std::to_string(gen() % 120);
                break;
            default:
                // Renders one to eight blocks and leaves command empty, so the rest of the step is
                // skipped. Notices may arrive in here and are counted only at the end.
                out.clear();
                layer::render(out, layer::kBlock * (1 + gen() % 8));
                break;
            }
            if (command.empty())
                continue;
            SCOPED_TRACE(command);
            const mci::Result r = send(command, notify ? &catcher : nullptr);
            if (pick == 0 && r.code == mci::Error::Ok)
                open = true;
            if (pick == 1 && r.code == mci::Error::Ok)
                open = false;
            // A notified play on an open device answers by notice, even when it fails.
            if (notify && open)
                ++notified;
            if (open) {
                // Checked after each command that leaves the device open; the replies are compared
                // as numbers, since as text "99" would sort after "100".
                const mci::Result length = send("status r length");
                const mci::Result position = send("status r position");
                ASSERT_EQ(length.code, mci::Error::Ok);
                ASSERT_EQ(position.code, mci::Error::Ok);
                ASSERT_LE(std::stol(position.reply), std::stol(length.reply));
            }
        }
        // Aborts a play still running after the last step, and deliver then hands over its notice.
        // Without these two calls the count could be one short. If the device is already closed
        // the command fails, which does not matter here.
        send("close r");
        layer::deliver();
        // Equality catches a lost notice as well as a doubled one.
        EXPECT_EQ(int(catcher.codes.size()), notified);
        for (int code : catcher.codes)
            EXPECT_TRUE(code == 1 || code == 2 || code == 4 || code == 8) << code;
    }
}
