// The playback controller over real widgets and a real (closed) output: what a selection
// loads and plays, the dialogs, the sliders and the position slider.
#include "PlayerRig.h"

#include "platform/audio/Engine.h"
#include "wave/WaveParse.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <random>

using namespace testsupport;

namespace {

// The arguments are channels, rate, bits and samples. This song is a tenth of a second long,
// kSong44 a full second, and their rates differ, so a rate or length kept from the wrong file is
// noticed.
const Bytes kSong22 = pcmFile(2, 22050, 16, sine16(2205, 2, 22050, 441));
const Bytes kSong44 = pcmFile(2, 44100, 16, sine16(44100, 2, 44100, 441));

TEST(PlaybackController, NewEntryPlaysAtItsOwnRate)
{
    PlayerRig rig({ { "a22.wav", kSong22 }, { "b44.wav", kSong44 } });
    rig.play("a22");
    EXPECT_TRUE(rig.output.isPlaying());
    EXPECT_EQ(rig.state.rateHz, 22050);
    EXPECT_EQ(rig.rateSlider->value(), 78050); // inverted: 100000 + 100 - 22050
    EXPECT_EQ(rig.rateBox->title(), QStringLiteral("Frequency"));

    // The rate is moved off the first file's own before the second is played. Otherwise a title
    // that was never reset would look the same as one that was.
    rig.setRate(30000);
    EXPECT_EQ(rig.rateBox->title(), QStringLiteral("30000Hz"));
    rig.play("b44");
    EXPECT_EQ(rig.state.rateHz, 44100);
    EXPECT_EQ(rig.rateBox->title(), QStringLiteral("Frequency"));
    EXPECT_EQ(rig.state.soundLength, 176400); // one second of 16-bit stereo
    EXPECT_TRUE(rig.dialogs.empty());
}

TEST(PlaybackController, NewEntryKeepsVolumeAndPan)
{
    PlayerRig rig({ { "a22.wav", kSong22 }, { "b44.wav", kSong44 } });
    // Both are set while nothing is loaded, so the first load is tested as well as the change from
    // one file to another.
    rig.panSlider->setValue(3000);
    rig.controller->panChanged();
    rig.volumeSlider->setValue(-1000); // 40 dB down
    rig.controller->volumeChanged();
    // The second pass loads over a sound that is already playing at these settings, which is a
    // different path from the first load into an empty output.
    for (const char* name : { "a22", "b44" }) {
        SCOPED_TRACE(name);
        rig.play(name);
        EXPECT_EQ(rig.state.panValue, 3000);
        EXPECT_EQ(rig.state.volumeMillibels, -4000);
    }
}

TEST(PlaybackController, NewEntryShowsItsNameAndFormat)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    rig.play("a22");
    EXPECT_EQ(rig.infoText->text(), QStringLiteral("a22"));
    // 2205 frames of 16-bit stereo: 8820 bytes of samples and a 44-byte header.
    EXPECT_EQ(
        rig.infoTitle->text(), QStringLiteral("PCM 22050Hz 16Bit STEREO \n8864 bytes, 0.1 sec."));
}

// A long load shows the loading box with its gauge running to the file's end, and hides it.
TEST(PlaybackController, LongLoadShowsTheLoadingBoxUntilItEnds)
{
    // 600,044 bytes: past the half-mebibyte from which a load shows its progress.
    const Bytes big = pcmFile(1, 44100, 8, Bytes(600000, 0x80));
    PlayerRig rig({ { "big.wav", big } });
    // The box is hidden again by the time play() returns, so the only trace of its appearance is
    // the Show event counted here.
    struct ShowCounter : QObject {
        int shows = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            shows += event->type() == QEvent::Show;
            // The event is only watched, and false passes it on to the box.
            return false;
        }
    } counter;
    // A child of a hidden window gets no Show event, so the window must be visible before the
    // load.
    rig.window.show();
    rig.loadingBox->installEventFilter(&counter);

    rig.play("big");
    EXPECT_EQ(counter.shows, 1);
    EXPECT_TRUE(rig.loadingBox->isHidden());
    // 600043, the offset of the last byte. The next line checks that the gauge really reached it
    // and did not stop at the last progress step before the end.
    EXPECT_EQ(rig.loadingGauge->maximum(), int(big.size() - 1));
    EXPECT_EQ(rig.loadingGauge->value(), rig.loadingGauge->maximum());
    EXPECT_TRUE(rig.output.isPlaying());
}

TEST(PlaybackController, SameEntryRestartsWithoutReload)
{
    PlayerRig rig({ { "a22.wav", kSong22 }, { "b44.wav", kSong44 } });
    rig.play("a22");
    rig.setRate(30000);
    // Any position but 0 would do: it makes the return to the start visible after the second play.
    rig.output.setSoundPosition(4000);
    const QString label1 = rig.infoTitle->text();
    // Gone from the disk: a reload would fail, a restart does not notice.
    std::filesystem::remove(rig.folder / "a22.wav");

    rig.play("a22");
    EXPECT_TRUE(rig.dialogs.empty());
    EXPECT_TRUE(rig.output.isPlaying());
    EXPECT_EQ(rig.output.getSoundPosition(), 0u);
    // The rate chosen by the user survives, which sets a restart apart from a load: a load would
    // go back to 22050 and the plain title.
    EXPECT_EQ(rig.state.rateHz, 30000);
    EXPECT_EQ(rig.rateBox->title(), QStringLiteral("30000Hz"));
    EXPECT_EQ(rig.infoTitle->text(), label1);
}

// The ways a load fails, each after a good sound was playing.
struct FailedLoad {
    const char* name;
    // False for an entry whose file is deleted once the rig has listed it.
    bool create;
    Bytes bytes;
    QString dialog;
};

std::vector<FailedLoad> failedLoads()
{
    Bytes corrupt = kSong44;
    // The ninth byte starts the form type, and "XAVE" in place of "WAVE" makes the load fail as
    // corrupt. An empty file, with no header at all, must end in the same dialog.
    corrupt[8] = 'X';
    return {
        { "missing", false, {}, PlaybackController::kCannotOpenText },
        { "corrupt", true, corrupt, PlaybackController::kCorruptText },
        { "empty", true, {}, PlaybackController::kCorruptText },
    };
}

// A rig playing "good.wav" that has just been asked to play the failing entry.
std::unique_ptr<PlayerRig> afterFailedLoad(const FailedLoad& c)
{
    // Held by pointer so that the rig stays at one address: its callbacks capture this, and the
    // output refers to the state inside it.
    auto rig = std::make_unique<PlayerRig>(std::map<std::string, Bytes> {
        { "good.wav", kSong44 }, { std::string(c.name) + ".wav", c.bytes } });
    // Done after the rig is built, since a file absent from the start would not be in the list and
    // could not be selected.
    if (!c.create)
        std::filesystem::remove(rig->folder / (std::string(c.name) + ".wav"));
    rig->play("good");
    // ASSERT macros return without a value and so cannot be used in a function that returns one. A
    // failure here is still reported, with the name of the case from the caller's trace.
    EXPECT_TRUE(rig->output.isPlaying());
    rig->play(c.name);
    return rig;
}

TEST(PlaybackController, FailedLoadShowsItsDialogAndDropsTheSoundBefore)
{
    for (const FailedLoad& c : failedLoads()) {
        SCOPED_TRACE(c.name);
        const auto rig = afterFailedLoad(c);
        // Stops the test here if there is no dialog, because the next line reads the first one.
        ASSERT_EQ(rig->dialogs.size(), 1u);
        EXPECT_EQ(rig->dialogs[0], c.dialog);
        EXPECT_FALSE(rig->output.hasSoundBuffer()); // not even the sound before
        EXPECT_FALSE(rig->output.isPlaying());
        // The size goes back to 0 and the labels to the text they have without a sound, so nothing
        // on the window still describes the good file.
        EXPECT_EQ(rig->state.soundFileSize, 0);
        EXPECT_TRUE(
            rig->infoText->text().startsWith(QStringLiteral("Sound output is currently set at\n")));
        EXPECT_FALSE(rig->infoText->font().bold());
        EXPECT_EQ(rig->infoTitle->text(), QString());
    }
}

TEST(PlaybackController, FailedEntrySelectedAgainShowsNoSecondDialog)
{
    for (const FailedLoad& c : failedLoads()) {
        SCOPED_TRACE(c.name);
        const auto rig = afterFailedLoad(c);
        // The controller remembers the entry even though its load failed, so picking it again
        // counts as the same entry: it is neither loaded nor reported a second time.
        rig->play(c.name);
        EXPECT_EQ(rig->dialogs.size(), 1u);
        EXPECT_FALSE(rig->output.hasSoundBuffer());
    }
}

TEST(PlaybackController, ButtonsAndSlidersActOnNothingAfterAFailedLoad)
{
    for (const FailedLoad& c : failedLoads()) {
        SCOPED_TRACE(c.name);
        const auto rig = afterFailedLoad(c);
        // Each handler is called in the state a failed load leaves behind, with no buffer and no
        // length. None of them may create a buffer, and the position has to read 0 throughout.
        rig->controller->setLooping();
        rig->controller->stop();
        rig->setRate(5000);
        rig->controller->positionDragged();
        rig->controller->positionReleased();
        EXPECT_FALSE(rig->output.hasSoundBuffer());
        EXPECT_EQ(rig->output.getSoundPosition(), 0u);
    }
}

TEST(PlaybackController, UnsupportedFormatsGiveNoDialogAndDoNotPlay)
{
    // Format 2 is ADPCM, here with 4 bits a sample, and the other file is PCM with 24 bits. Both
    // headers can be read, so the entries are described on the window and marked as not playable
    // instead of being reported as corrupt.
    const Bytes adpcm = riff({ fmtChunk(2, 1, 22050, 4), chunk("data", Bytes(500, 0x55)) });
    const Bytes pcm24 = riff({ fmtChunk(1, 2, 48000, 24), chunk("data", Bytes(600, 0x55)) });
    for (const auto& [name, bytes, rate] :
        { std::tuple { "adpcm", adpcm, 22050 }, std::tuple { "pcm24", pcm24, 48000 } }) {
        SCOPED_TRACE(name);
        PlayerRig rig({ { "good.wav", kSong44 }, { std::string(name) + ".wav", bytes } });
        // Gives the output a buffer, so the check below shows that selecting an unplayable entry
        // drops it.
        rig.play("good");
        rig.play(name);
        EXPECT_TRUE(rig.dialogs.empty());
        EXPECT_FALSE(rig.output.hasSoundBuffer());
        EXPECT_TRUE(rig.infoTitle->text().endsWith(QStringLiteral("(will not play)")));
        EXPECT_EQ(rig.infoText->text(), QString::fromLatin1(name));
        // Taken from the header even though nothing plays: the frequency controls follow the
        // selected entry.
        EXPECT_EQ(rig.state.rateHz, rate);
    }
}

TEST(PlaybackController, DefaultsButtonIsDisabledExactlyAtTheDefaults)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    // Before any load the rate is 11025.
    rig.controller->resetFrequency();
    // The rate slider now stands at 100100 - 11025 = 89075, and pan and volume are at 0, so
    // nothing is left for the button to reset.
    EXPECT_FALSE(rig.defaultsButton->isEnabled());
    struct Move {
        KnobSlider* slider;
        int position;
    };
    // One slider at a time leaves its default, pan by a single step, to show that each of them
    // alone enables the button. The rate slider at 100 stands for 100000 Hz because it is
    // inverted.
    for (const Move& m : { Move { rig.panSlider, 1 }, Move { rig.volumeSlider, -4999 },
             Move { rig.rateSlider, 100 } }) {
        m.slider->setValue(m.position);
        rig.controller->updateDefaultsButton();
        EXPECT_TRUE(rig.defaultsButton->isEnabled());
        // Has to restore all three values whichever slider was moved, which also gives the next
        // move a clean start.
        rig.controller->resetVolumeAndRate();
        EXPECT_FALSE(rig.defaultsButton->isEnabled());
        EXPECT_EQ(rig.state.panValue, 0);
        EXPECT_EQ(rig.state.volumeMillibels, 0);
        EXPECT_EQ(rig.state.rateHz, 11025);
    }

    rig.play("a22");
    EXPECT_FALSE(rig.defaultsButton->isEnabled());
    // The default is now the file's 22050, so a difference of 50 Hz already enables the button.
    rig.setRate(22000);
    EXPECT_TRUE(rig.defaultsButton->isEnabled());
    rig.controller->resetVolumeAndRate();
    EXPECT_FALSE(rig.defaultsButton->isEnabled());
}

// A rate outside the slider's range: the slider clamps, and Defaults cannot reach the rate.
TEST(PlaybackController, RateOutsideTheSliderRange)
{
    struct Case {
        uint32_t rate;
        int32_t frequency;
    };
    for (const Case& c : { Case { 50, 100 }, Case { 192000, 100000 } }) {
        SCOPED_TRACE(c.rate);
        // 50 Hz lies below the slider's lowest rate of 100 and 192000 Hz above its highest of
        // 100000, so each file is played at the nearer end. The title shows that rate because it
        // is not the file's own.
        PlayerRig rig({ { "odd.wav", pcmFile(1, c.rate, 16, sine16(200, 1, c.rate, 1)) } });
        rig.play("odd");
        EXPECT_TRUE(rig.dialogs.empty());
        EXPECT_EQ(rig.state.rateHz, c.frequency);
        EXPECT_EQ(rig.rateBox->title(), QStringLiteral("%1Hz").arg(c.frequency));
        // The reset asks for the file's rate again and is clamped again. The button compares with
        // the real rate, so it stays enabled.
        rig.controller->resetVolumeAndRate();
        EXPECT_TRUE(rig.defaultsButton->isEnabled());
    }
}

// The position slider runs 0..1000 over the sound's length; both are scaled down by 256 bytes.
// 25000 frames of 16-bit stereo: 100000 bytes, a scaled length of 100000 >> 8 = 390.
const Bytes kLong = pcmFile(2, 44100, 16, sine16(25000, 2, 44100, 441));

TEST(PlaybackController, PositionSliderFollowsTheSound)
{
    PlayerRig rig({ { "long.wav", kLong } });
    rig.play("long");
    // A playing sound could move between setting the position and reading it, so it is stopped
    // first.
    rig.output.stopSound();
    struct Follow {
        uint32_t bytes;
        int knob;
    };
    // 50000 >> 8 = 195, 1001 * 195 / 390 = 500; 99996 >> 8 = 390 gives 1001, held at 1000.
    for (const Follow& f : { Follow { 0, 0 }, Follow { 50000, 500 }, Follow { 99996, 1000 } }) {
        rig.output.setSoundPosition(f.bytes);
        rig.controller->updatePosition();
        EXPECT_EQ(rig.positionSlider->value(), f.knob) << f.bytes;
    }
}

TEST(PlaybackController, DraggingThePositionSliderSeeks)
{
    PlayerRig rig({ { "long.wav", kLong } });
    rig.play("long");
    rig.output.stopSound();
    struct Drag {
        int knob;
        uint32_t bytes;
    };
    // 390 * 1000 / 1001 = 389, 389 << 8 = 99584; 390 * 500 / 1001 = 194, 194 << 8 = 49664.
    for (const Drag& d : { Drag { 1000, 99584 }, Drag { 500, 49664 } }) {
        // Set first, because positionDragged reads the knob to work out where to seek. Dividing by
        // 1001 keeps even the knob's last position, 1000, short of the sound's end, and the low 8
        // bits are always 0, so a seek falls on a whole 4-byte frame.
        rig.positionSlider->setValue(d.knob);
        rig.controller->positionDragged();
        EXPECT_TRUE(rig.state.positionDragging);
        EXPECT_EQ(rig.output.getSoundPosition(), d.bytes) << d.knob;
    }
}

TEST(PlaybackController, HeldPositionKnobIgnoresTheSoundUntilReleased)
{
    PlayerRig rig({ { "long.wav", kLong } });
    rig.play("long");
    rig.output.stopSound();
    rig.positionSlider->setValue(500);
    rig.controller->positionDragged();
    // The sound is moved to 0 while the knob stays at 500. An update that ignored the drag would
    // pull the knob out of the user's hand.
    rig.output.setSoundPosition(0);
    rig.controller->updatePosition();
    EXPECT_EQ(rig.positionSlider->value(), 500);

    rig.controller->positionReleased();
    EXPECT_FALSE(rig.state.positionDragging);
    // Releasing only ends the drag. It is the next update that brings the knob back to where the
    // sound is.
    rig.controller->updatePosition();
    EXPECT_EQ(rig.positionSlider->value(), 0);
}

TEST(PlaybackController, SoundUnder256BytesIsMeasuredUnscaled)
{
    // 25 frames of 16-bit stereo: 100 bytes.
    PlayerRig rig({ { "tiny.wav", pcmFile(2, 44100, 16, sine16(25, 2, 44100, 441)) } });
    rig.play("tiny");
    rig.output.stopSound();
    // Shifted right by 8, both this position and the length of 100 would be 0, and the knob could
    // not be worked out. 48 is also a whole number of 4-byte frames.
    rig.output.setSoundPosition(48);
    rig.controller->updatePosition();
    EXPECT_EQ(rig.positionSlider->value(), 480); // 1001 * 48 / 100 = 480.48
}

TEST(PlaybackController, MidiModeArithmeticIsSixtyFourBit)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    // Set by hand along with the length, so the arithmetic is tested without opening a MIDI file.
    // Length and position are in milliseconds in this mode, where a WAV sound uses bytes.
    rig.state.playMode = PlayMode::MediaLayer;
    rig.state.soundLength = 3'600'000; // an hour in ms: 1001 * p overflows 32 bits
    // The channel gives this number back as text when the position is asked for. 1001 times it is
    // 2702700000, above the largest 32-bit value, 2147483647.
    rig.channel.position = 2'700'000;
    rig.controller->updatePosition();
    EXPECT_EQ(rig.positionSlider->value(), 750); // 1001 * 2700000 / 3600000 = 750.75

    rig.positionSlider->setValue(1000);
    rig.controller->positionDragged();
    EXPECT_TRUE(rig.state.positionDragging);
    // The release is what must end in a play command from the new place. The knob's 1000 times the
    // length is 3600000000, which also needs 64 bits.
    rig.controller->positionReleased();
    EXPECT_FALSE(rig.state.positionDragging);
    // 1000 * 3600000 / 1001 = 3596403.6
    EXPECT_EQ(rig.channel.commands.back(), "Play PlayingMIDI From 3596403 notify");
}

TEST(PlaybackController, LoopingAStoppedWavSoundStartsItWhereItIs)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    rig.play("a22");
    rig.controller->stop();
    EXPECT_FALSE(rig.output.isPlaying());
    // The box is ticked before setLooping is called, which takes the new loop state from it.
    rig.loopBox->setChecked(true);
    rig.controller->setLooping();
    EXPECT_EQ(rig.state.loopFlag, kLoopFlagOn);
    EXPECT_TRUE(rig.output.isPlaying());
}

TEST(PlaybackController, UntickingLoopNeverStartsAStoppedSound)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    rig.play("a22");
    rig.loopBox->setChecked(true);
    // The sound is playing and looping at this point, so unticking can be tried on it first, and
    // on a stopped sound further down.
    rig.controller->setLooping();
    rig.loopBox->setChecked(false);
    rig.controller->setLooping();
    EXPECT_TRUE(rig.output.isPlaying()); // a playing sound runs on to its end

    rig.loopBox->setChecked(true);
    rig.controller->setLooping();
    // Stopped while the box is still ticked, so the untick that follows is a real change of state
    // and not a repeated call.
    rig.controller->stop();
    rig.loopBox->setChecked(false);
    rig.controller->setLooping();
    EXPECT_EQ(rig.state.loopFlag, 0);
    EXPECT_FALSE(rig.output.isPlaying());
}

TEST(PlaybackController, StopAndLoopLeaveTheWavSoundAloneInMidiMode)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    rig.play("a22");
    rig.controller->stop();
    // Only the mode changes: the WAV sound stays in the output, stopped. If the loop or stop
    // handler ignored the mode, it would act on this sound instead of on the channel.
    rig.state.playMode = PlayMode::MediaLayer; // a MIDI file is playing now
    rig.loopBox->setChecked(false);
    rig.controller->setLooping();
    EXPECT_EQ(rig.state.loopFlag, 0);
    EXPECT_FALSE(rig.output.isPlaying());
    rig.controller->stop();
    EXPECT_EQ(rig.channel.commands.back(), "STOP PlayingMIDI");
}

TEST(PlaybackController, ForcedMciTakesWavEntriesThroughTheCommandLayer)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    // Set before the device is opened, since it decides whether the audio engine is touched at
    // all. The output still reports an open device, so callers need no special case.
    rig.state.mediaLayerOnly = true;
    // Under /M no output device is ever opened.
    rig.output.openSoundDevice();
    EXPECT_TRUE(rig.output.soundDeviceOpen());
    EXPECT_FALSE(audio::Engine::instance().isOpen());
    rig.play("a22");
    EXPECT_EQ(rig.state.playMode, PlayMode::MediaLayer);
    // The entry is a WAV file and still no buffer is made, because the command layer plays it. Pan
    // has nothing to act on then, and its slider is disabled.
    EXPECT_FALSE(rig.output.hasSoundBuffer());
    EXPECT_FALSE(rig.panSlider->isEnabled());
    EXPECT_TRUE(rig.dialogs.empty());
}

// A file the command layer cannot open is reported as a failed WAV load is, once.
TEST(PlaybackController, FailedMediaLayerOpenShowsItsDialog)
{
    // The first two outcomes share their texts with a failed WAV load. The last has no text of its
    // own, so the reply's error text is put after a general sentence, and here that text is the
    // one RecordingChannel puts into its reply.
    const struct {
        MciOutcome outcome;
        QString dialog;
    } cases[] = {
        { MciOutcome::CannotOpenFile, PlaybackController::kCannotOpenText },
        { MciOutcome::InvalidFile, PlaybackController::kCorruptText },
        { MciOutcome::Failed,
            QStringLiteral("Couldn't open the file.\rNo SoundFont could be loaded.") },
    };
    for (const auto& c : cases) {
        PlayerRig rig({ { "a22.wav", kSong22 }, { "b44.wav", kSong44 } });
        rig.state.mediaLayerOnly = true;
        // Makes each "Open" command fail with this outcome, though the file itself is fine.
        rig.channel.openOutcome = c.outcome;
        rig.play("a22");
        // Comparing the whole vector checks the text and also that there was exactly one dialog.
        EXPECT_EQ(rig.dialogs, std::vector<QString> { c.dialog });
        EXPECT_EQ(rig.state.soundFileSize, 0);
        EXPECT_EQ(rig.infoText->text(), QStringLiteral("Playing through the Media Player"));
        EXPECT_TRUE(rig.infoTitle->text().isEmpty());
        // The failed entry counts as the current one, as after a failed WAV load, so no second
        // dialog appears.
        rig.play("a22");
        EXPECT_EQ(rig.dialogs.size(), 1u);
    }
}

TEST(PlaybackController, NoSelectionPlaysNothing)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    // True beforehand, so the check below proves that playSelected ends a drag before it finds
    // that there is nothing to play.
    rig.state.positionDragging = true;
    rig.soundList->setCurrentRow(-1);
    rig.controller->playSelected();
    EXPECT_FALSE(rig.state.positionDragging);
    EXPECT_FALSE(rig.output.hasSoundBuffer());
    EXPECT_EQ(rig.state.loadedIndex, -1);
}

} // namespace

// The QApplication must exist before a test builds its first widget and must outlive them all. The
// test below main is registered during static initialization, before main starts, so RUN_ALL_TESTS
// includes it.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A user doing anything in any order while sounds play: every load, slider, button and
// position-slider path, with the mixer running between them. Nothing may crash, the held
// sound's position stays inside it, and only failed loads show a dialog, once per failure.
TEST(PlaybackController, RandomUseKeepsTheInvariants)
{
    Bytes corrupt = kSong44;
    // This entry fails as corrupt, and the file removed below fails as missing. The others load,
    // are refused without a dialog, or belong to the MIDI side, so a random pick can reach each
    // kind of outcome.
    corrupt[8] = 'X';
    PlayerRig rig({ { "a22.wav", kSong22 }, { "b44.wav", kSong44 },
        { "c8.wav", pcmFile(1, 11025, 8, sine8(3000, 11025, 300)) },
        { "adpcm.wav", riff({ fmtChunk(2, 1, 22050, 4), chunk("data", Bytes(500, 0x55)) }) },
        { "corrupt.wav", corrupt }, { "gone.wav", kSong22 }, { "tune.mid", Bytes(40, 0) } });
    std::filesystem::remove(rig.folder / "gone.wav");
    // A fixed seed, so a failure at some step comes back at the same step in the next run.
    std::mt19937 gen(3);
    // Room for 512 stereo frames, the amount the mixer produces in one step.
    std::vector<float> block(2 * 512);
    std::size_t failedPicks = 0;
    // Differs from each row and from -1, so the first failing pick is always counted.
    int lastRow = -2;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        // Values 0 and 1 both pick an entry, 2 to 8 work one control each, and 9 to 11 fall to the
        // default, so the mixer runs in about a quarter of the steps.
        switch (gen() % 12) {
        case 0:
        case 1: {
            // With n entries this gives -1 to n - 1, where -1 means no selection. The remainder is
            // made an int before 1 is taken away, because an unsigned 0 would wrap.
            const int row = int(gen() % unsigned(rig.soundList->count() + 1)) - 1;
            rig.soundList->setCurrentRow(row);
            const std::string name
                = row < 0 ? std::string() : rig.soundList->item(row)->text().toStdString();
            // A failed entry picked again is not reloaded, so it shows no second dialog.
            if ((name == "corrupt" || name == "gone") && row != lastRow)
                ++failedPicks;
            // An empty selection does not replace the remembered row, just as it does not make the
            // controller forget its entry. A failing entry picked before and after it counts once.
            if (row >= 0)
                lastRow = row;
            rig.controller->playSelected();
            break;
        }
        case 2:
            rig.controller->stop();
            break;
        case 3:
            rig.loopBox->setChecked(!rig.loopBox->isChecked());
            rig.controller->setLooping();
            break;
        case 4:
            rig.panSlider->setValue(int(gen() % 20001) - 10000);
            rig.controller->panChanged();
            break;
        case 5:
            // 0 to -5000, the cast coming first so that the minus sign applies to a signed number.
            rig.volumeSlider->setValue(-int(gen() % 5001));
            rig.controller->volumeChanged();
            break;
        case 6:
            // 100 to 100000 Hz, both ends of the slider included.
            rig.setRate(int(100 + gen() % 99901));
            break;
        case 7:
            rig.controller->resetVolumeAndRate();
            break;
        case 8:
            rig.positionSlider->setValue(int(gen() % 1001));
            rig.controller->positionDragged();
            // About half of the drags are left unreleased, so loads, stops and updates also happen
            // with the knob held.
            if (gen() % 2)
                rig.controller->positionReleased();
            break;
        default:
            audio::Engine::instance().render(block, 44100);
            rig.controller->updatePosition();
            break;
        }
        ASSERT_GE(rig.positionSlider->value(), rig.positionSlider->minimum());
        ASSERT_LE(rig.positionSlider->value(), rig.positionSlider->maximum());
        ASSERT_GE(rig.state.rateHz, 100);
        ASSERT_LE(rig.state.rateHz, 100000);
        // In the other mode the length is in milliseconds and says nothing about the buffer, so
        // the comparison is made only for a WAV sound that is loaded.
        if (rig.state.playMode == PlayMode::Wave && rig.output.hasSoundBuffer()) {
            ASSERT_LT(rig.output.getSoundPosition(), uint32_t(rig.state.soundLength));
        }
        // Checked at each step, so a dialog too many is caught where it appears. The equality
        // below the loop then finds a failure that showed no dialog.
        ASSERT_LE(rig.dialogs.size(), failedPicks);
    }
    // Makes sure the random steps did reach a failing entry, without which 0 dialogs for 0
    // failures would pass.
    EXPECT_GT(failedPicks, 0u);
    EXPECT_EQ(rig.dialogs.size(), failedPicks);
}
