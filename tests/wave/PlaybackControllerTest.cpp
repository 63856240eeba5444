// The playback controller over real widgets and a real (closed) output: what a selection
// loads and plays, the dialogs, the sliders and the position slider.
#include "PlayerRig.h"

#include "platform/audio/Engine.h"
#include "wave/WaveParse.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <random>

using namespace wavfixture;

namespace {

// 2205 stereo frames of 16 bits at 22050 Hz: a tenth of a second, 8820 bytes of samples. kSong44
// holds a full second, 44100 frames or 176400 bytes. The two differ in rate and length, so state
// left over from one shows up when the other is played.
const Bytes kSong22 = pcmFile(2, 22050, 16, sine16(2205, 2, 22050, 441));
const Bytes kSong44 = pcmFile(2, 44100, 16, sine16(44100, 2, 44100, 441));

TEST(PlaybackController, NewEntryResetsFrequencyAndKeepsVolumeAndPan)
{
    PlayerRig rig({ { "a22.wav", kSong22 }, { "b44.wav", kSong44 } });
    // Pan and volume are set before anything is loaded, so both loads below have a chance to reset
    // them. Each slider is moved first and its handler called after, since the handler works from
    // the slider's position.
    rig.TrackBar1->setPosition(3000);
    rig.controller->TrackBar1Change();
    rig.TrackBar3->setPosition(-1000); // 40 dB down
    rig.controller->TrackBar3Change();

    rig.play("a22");
    EXPECT_EQ(rig.state.FrequencyValue, 22050);
    // The frequency slider runs inverted, with its highest rate at its lowest position: the
    // position is maximum plus minimum minus the rate, here 78050.
    EXPECT_EQ(rig.TrackBar2->Position(), 100000 + 100 - 22050);
    EXPECT_EQ(rig.GroupBox1->title(), QStringLiteral("Frequency"));
    EXPECT_EQ(rig.state.PanValue, 3000);
    EXPECT_EQ(rig.state.VolumeValue, -4000);
    EXPECT_TRUE(rig.output.IsPlaying());
    EXPECT_EQ(rig.Label2->text(), QStringLiteral("a22"));
    // The size shown is that of the whole file, 8820 bytes of samples plus the 44-byte header,
    // while the time counts the samples alone.
    EXPECT_EQ(rig.Label1->text(),
        QStringLiteral("PCM 22050Hz 16Bit STEREO \n%1 bytes, 0.1 sec.").arg(kSong22.size()));

    // Moving away from the file's own rate puts the rate into the box's title. The next new entry
    // must bring back both the plain title and its own rate.
    rig.setFrequency(30000);
    EXPECT_EQ(rig.GroupBox1->title(), QStringLiteral("30000Hz"));

    rig.play("b44");
    EXPECT_EQ(rig.state.FrequencyValue, 44100);
    EXPECT_EQ(rig.GroupBox1->title(), QStringLiteral("Frequency"));
    EXPECT_EQ(rig.state.PanValue, 3000);
    EXPECT_EQ(rig.state.VolumeValue, -4000);
    // One second at 4 bytes a frame, 176400 bytes: the length counts samples only, without the
    // header.
    EXPECT_EQ(rig.state.SoundLength, 44100 * 4);
    EXPECT_TRUE(rig.dialogs.empty());
}

// A long load shows the loading box with its gauge running to the file's end, and hides it.
TEST(PlaybackController, LongLoadShowsTheLoadingBoxUntilItEnds)
{
    // 600,044 bytes: past the half-mebibyte from which a load shows its progress.
    const Bytes big = pcmFile(1, 44100, 8, Bytes(600000, 0x80));
    PlayerRig rig({ { "big.wav", big } });
    // Counts how often the box is really shown. A look at the box after the load could not tell a
    // box shown and hidden again from one that never appeared.
    struct ShowCounter : QObject {
        int shows = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            shows += event->type() == QEvent::Show;
            // Returning false lets the event go on to the box, so watching it changes nothing.
            return false;
        }
    } counter;
    // Qt sends a child widget its Show event only when its parent window is visible, so without
    // this the counter would stay at 0.
    rig.window.show();
    rig.LoadingBox->installEventFilter(&counter);

    rig.play("big");
    EXPECT_EQ(counter.shows, 1);
    EXPECT_TRUE(rig.LoadingBox->isHidden());
    // The gauge ends at the offset of the file's last byte, 600044 - 1 = 600043, and not at the
    // size itself.
    EXPECT_EQ(rig.LoadingGauge->Max(), int(big.size() - 1));
    EXPECT_EQ(rig.LoadingGauge->Position(), rig.LoadingGauge->Max());
    EXPECT_TRUE(rig.output.IsPlaying());
}

TEST(PlaybackController, SameEntryRestartsWithoutReload)
{
    PlayerRig rig({ { "a22.wav", kSong22 }, { "b44.wav", kSong44 } });
    rig.play("a22");
    rig.setFrequency(30000);
    // Moves the sound away from its start, so that the position of 0 checked after the second play
    // can only come from a restart. The rate of 30000 is changed for the opposite reason: a
    // restart must keep it, where a load would set it back to 22050.
    rig.output.SetSoundPosition(4000);
    const QString label1 = rig.Label1->text();
    // Gone from the disk: a reload would fail, a restart does not notice.
    std::filesystem::remove(rig.folder / "a22.wav");

    rig.play("a22");
    EXPECT_TRUE(rig.dialogs.empty());
    EXPECT_TRUE(rig.output.IsPlaying());
    EXPECT_EQ(rig.output.GetSoundPosition(), 0u);
    EXPECT_EQ(rig.state.FrequencyValue, 30000);
    EXPECT_EQ(rig.GroupBox1->title(), QStringLiteral("30000Hz"));
    EXPECT_EQ(rig.Label1->text(), label1);
}

TEST(PlaybackController, FailedLoadShowsItsDialogOnceAndPlaysNothing)
{
    Bytes corrupt = kSong44;
    // Offset 8 is the first letter of the RIFF form type, so "WAVE" becomes "XAVE". The rest of
    // the file stays well formed, and the form type alone makes the load fail.
    corrupt[8] = 'X';
    struct Case {
        const char* name;
        bool create;
        Bytes bytes;
        QString dialog;
    };
    const Case cases[] = {
        { "missing", false, {}, PlaybackController::kCannotOpenText },
        { "corrupt", true, corrupt, PlaybackController::kCorruptText },
        { "empty", true, {}, PlaybackController::kCorruptText },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failing file is written even for the missing case, because the rig lists the folder
        // while it is being built. Removing the file afterwards leaves an entry in the list with
        // nothing behind it.
        PlayerRig rig({ { "good.wav", kSong44 }, { std::string(c.name) + ".wav", c.bytes } });
        if (!c.create)
            std::filesystem::remove(rig.folder / (std::string(c.name) + ".wav"));
        // A good sound plays first, so the checks below can tell a buffer dropped by the failed
        // load from one that never existed.
        rig.play("good");
        ASSERT_TRUE(rig.output.IsPlaying());

        rig.play(c.name);
        // An ASSERT, because the next line indexes the vector and must not run when it is empty.
        ASSERT_EQ(rig.dialogs.size(), 1u);
        EXPECT_EQ(rig.dialogs[0], c.dialog);
        EXPECT_FALSE(rig.output.HasSoundBuffer()); // not even the sound before
        EXPECT_FALSE(rig.output.IsPlaying());
        EXPECT_EQ(rig.state.SoundFileSize, 0);
        EXPECT_TRUE(
            rig.Label2->text().startsWith(QStringLiteral("DirectSound is currently set at\n")));
        EXPECT_FALSE(rig.Label2->font().bold());
        EXPECT_EQ(rig.Label1->text(), QString());

        // Selected again: the same failed entry, no second dialog, still nothing.
        rig.play(c.name);
        EXPECT_EQ(rig.dialogs.size(), 1u);
        EXPECT_FALSE(rig.output.HasSoundBuffer());
        // Buttons and sliders act on nothing.
        rig.controller->LoopClick();
        rig.controller->BitBtn1Click();
        // With no buffer there is no length to divide by and nothing to seek in, so the rate
        // change, the drag and the release must all pass without starting or moving a sound.
        rig.setFrequency(5000);
        rig.controller->PosBarChange();
        rig.controller->PosBarRelease();
        EXPECT_EQ(rig.output.GetSoundPosition(), 0u);
    }
}

TEST(PlaybackController, UnsupportedFormatsGiveNoDialogAndDoNotPlay)
{
    // Both files are well-formed RIFF: the first is marked as format 2, ADPCM with 4 bits a
    // sample, the second as plain PCM with 24 bits. They can be read and described but not played,
    // which is a different outcome from a corrupt file and gives no dialog.
    const Bytes adpcm = riff({ fmtChunk(2, 1, 22050, 4), chunk("data", Bytes(500, 0x55)) });
    const Bytes pcm24 = riff({ fmtChunk(1, 2, 48000, 24), chunk("data", Bytes(600, 0x55)) });
    for (const auto& [name, bytes, rate] :
        { std::tuple { "adpcm", adpcm, 22050 }, std::tuple { "pcm24", pcm24, 48000 } }) {
        SCOPED_TRACE(name);
        PlayerRig rig({ { "good.wav", kSong44 }, { std::string(name) + ".wav", bytes } });
        // The good sound has to go too: selecting an entry that cannot play must not leave the
        // previous one in the buffer.
        rig.play("good");
        rig.play(name);
        EXPECT_TRUE(rig.dialogs.empty());
        EXPECT_FALSE(rig.output.HasSoundBuffer());
        EXPECT_TRUE(rig.Label1->text().endsWith(QStringLiteral("(will not play)")));
        EXPECT_EQ(rig.Label2->text(), QString::fromLatin1(name));
        // The rate is still taken from the file's header although nothing plays, so the slider and
        // the label describe the selected entry.
        EXPECT_EQ(rig.state.FrequencyValue, rate);
    }
}

TEST(PlaybackController, DefaultsButtonIsDisabledExactlyAtTheDefaults)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    // Before any load the rate is 11025.
    rig.controller->ResetFrequency();
    // The rig puts 11025 into the wave header, and that is the rate the slider is set to and
    // compared with while nothing has been loaded.
    EXPECT_FALSE(rig.Button1->isEnabled());
    struct Move {
        TTrackSlider* slider;
        int position;
    };
    // Each move takes one slider off its default and leaves the other two, so each alone must
    // enable the button. Position 100 on the inverted frequency slider means 100000 Hz.
    // Button1Click then brings all three values back before the next move.
    for (const Move& m :
        { Move { rig.TrackBar1, 1 }, Move { rig.TrackBar3, -4999 }, Move { rig.TrackBar2, 100 } }) {
        m.slider->setPosition(m.position);
        rig.controller->UpdateDefaultsButton();
        EXPECT_TRUE(rig.Button1->isEnabled());
        rig.controller->Button1Click();
        EXPECT_FALSE(rig.Button1->isEnabled());
        EXPECT_EQ(rig.state.PanValue, 0);
        EXPECT_EQ(rig.state.VolumeValue, 0);
        EXPECT_EQ(rig.state.FrequencyValue, 11025);
    }

    rig.play("a22");
    EXPECT_FALSE(rig.Button1->isEnabled());
    // Only 50 Hz below the file's 22050, which is enough to enable the button. After a load the
    // default is the file's own rate and no longer 11025.
    rig.setFrequency(22000);
    EXPECT_TRUE(rig.Button1->isEnabled());
    rig.controller->Button1Click();
    EXPECT_FALSE(rig.Button1->isEnabled());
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
        // A file at 50 Hz is held at 100 and one at 192000 Hz at 100000. The slider then stands at
        // a rate that is not the file's, so the title shows the number from the start, and the
        // button stays enabled even after a click on it.
        PlayerRig rig({ { "odd.wav", pcmFile(1, c.rate, 16, sine16(200, 1, c.rate, 1)) } });
        rig.play("odd");
        EXPECT_TRUE(rig.dialogs.empty());
        EXPECT_EQ(rig.state.FrequencyValue, c.frequency);
        EXPECT_EQ(rig.GroupBox1->title(), QStringLiteral("%1Hz").arg(c.frequency));
        rig.controller->Button1Click();
        EXPECT_TRUE(rig.Button1->isEnabled());
    }
}

TEST(PlaybackController, PosBarFollowsTheSoundAndSeeksWhileDragged)
{
    // 100000 bytes: scaled length 390.
    PlayerRig rig({ { "long.wav", pcmFile(2, 44100, 16, sine16(25000, 2, 44100, 441)) },
        { "tiny.wav", pcmFile(2, 44100, 16, sine16(25, 2, 44100, 441)) } });
    rig.play("long");
    // Stopped, so that the position changes only where the test sets it.
    rig.output.StopSound();
    struct Follow {
        uint32_t bytes;
        int knob;
    };
    // Position and length are both shifted right by 8 before the division. 50000 becomes 195, and
    // 1001 * 195 / 390 is 500. 99996 becomes 390, the full scaled length, which gives 1001 and is
    // held at the slider's maximum of 1000.
    for (const Follow& f :
        { Follow { 0, 0 }, Follow { 50000, 1001 * 195 / 390 }, Follow { 99996, 1000 } }) {
        rig.output.SetSoundPosition(f.bytes);
        rig.controller->UpdatePosBar();
        EXPECT_EQ(rig.PosBar->Position(), f.knob) << f.bytes;
    }

    rig.PosBar->setPosition(1000);
    rig.controller->PosBarChange();
    EXPECT_TRUE(rig.state.PosBarDragging);
    // 390 * 1000 / 1001 is 389, and shifted back that is byte 99584, still inside the sound. Seeks
    // land on multiples of 256 and so on whole 4-byte frames.
    EXPECT_EQ(rig.output.GetSoundPosition(), uint32_t((390 * 1000 / 1001) << 8));
    rig.PosBar->setPosition(500);
    rig.controller->PosBarChange();
    EXPECT_EQ(rig.output.GetSoundPosition(), uint32_t((390 * 500 / 1001) << 8));
    // The timer leaves the knob alone while it is held.
    rig.output.SetSoundPosition(0);
    // The update must leave both the knob and the drag flag alone here. After the release the same
    // call moves the knob to 0, where the sound has been all along.
    rig.controller->UpdatePosBar();
    EXPECT_EQ(rig.PosBar->Position(), 500);
    rig.controller->PosBarRelease();
    EXPECT_FALSE(rig.state.PosBarDragging);
    rig.controller->UpdatePosBar();
    EXPECT_EQ(rig.PosBar->Position(), 0);

    // A sound under 256 bytes is measured unscaled.
    rig.play("tiny");
    rig.output.StopSound();
    rig.output.SetSoundPosition(48);
    rig.controller->UpdatePosBar();
    // 25 stereo frames are 100 bytes, and 100 >> 8 would be a length of 0 to divide by. Unscaled,
    // 1001 * 48 / 100 gives 480.
    EXPECT_EQ(rig.PosBar->Position(), 1001 * 48 / 100);
}

TEST(PlaybackController, MidiModeArithmeticIsSixtyFourBit)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    // The mode and the length are set by hand, so no MIDI file has to be opened. The position
    // comes from the recording channel's reply to the status command.
    rig.state.PlayMode = 1;
    rig.state.SoundLength = 3'600'000; // an hour in ms: 1001 * p overflows 32 bits
    rig.channel.position = 2'700'000;
    rig.controller->UpdatePosBar();
    // 1001 * 2700000 is 2702700000, above the 32-bit limit of 2147483647. The quotient is 750.
    EXPECT_EQ(rig.PosBar->Position(), int(1001LL * 2'700'000 / 3'600'000));

    rig.PosBar->setPosition(1000);
    rig.controller->PosBarChange();
    EXPECT_TRUE(rig.state.PosBarDragging);
    rig.controller->PosBarRelease();
    EXPECT_FALSE(rig.state.PosBarDragging);
    // The release sends the seek as a play command, with the knob turned back into milliseconds:
    // 1000 * 3600000 / 1001 = 3596403. That product needs 64 bits as well.
    EXPECT_EQ(rig.channel.commands.back(),
        "Play PlayingMIDI From " + std::to_string(1000LL * 3'600'000 / 1001) + " notify");
}

TEST(PlaybackController, StopAndLoopActOnTheWavSoundOnlyInWavMode)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    rig.play("a22");
    rig.controller->BitBtn1Click();
    EXPECT_FALSE(rig.output.IsPlaying());
    rig.Loop->setChecked(true);
    rig.controller->LoopClick();
    EXPECT_EQ(rig.state.LoopFlag, kLoopFlagOn);
    EXPECT_TRUE(rig.output.IsPlaying()); // a stopped sound starts where it is

    rig.controller->BitBtn1Click();
    // The stopped WAV sound is still held in the output. In this mode the loop box may change the
    // loop flag but must not start that sound, and the stop button must send its command to the
    // channel.
    rig.state.PlayMode = 1; // a MIDI file is playing now
    rig.Loop->setChecked(false);
    rig.controller->LoopClick();
    EXPECT_EQ(rig.state.LoopFlag, 0);
    EXPECT_FALSE(rig.output.IsPlaying());
    rig.controller->BitBtn1Click();
    EXPECT_EQ(rig.channel.commands.back(), "STOP PlayingMIDI");
}

TEST(PlaybackController, ForcedMciTakesWavEntriesThroughTheCommandLayer)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    // Has to be set before the device is opened, because opening then reports success without
    // touching the audio engine, as the next two checks show.
    rig.state.ForceMci = true;
    // Under /M no output device is ever opened.
    rig.output.OpenSoundDevice();
    EXPECT_TRUE(rig.output.SoundDeviceOpen());
    EXPECT_FALSE(audio::Engine::instance().isOpen());
    rig.play("a22");
    EXPECT_EQ(rig.state.PlayMode, 1);
    EXPECT_FALSE(rig.output.HasSoundBuffer());
    // The sliders work on the WAV buffer, which does not exist in this mode, so they are disabled.
    EXPECT_FALSE(rig.TrackBar1->isEnabled());
    EXPECT_TRUE(rig.dialogs.empty());
}

TEST(PlaybackController, NoSelectionPlaysNothing)
{
    PlayerRig rig({ { "a22.wav", kSong22 } });
    // Starts as true to show that the drag ends even when there is no entry to play.
    rig.state.PosBarDragging = true;
    rig.ListBox1->setCurrentRow(-1);
    rig.controller->PlaySelected();
    EXPECT_FALSE(rig.state.PosBarDragging);
    EXPECT_FALSE(rig.output.HasSoundBuffer());
    EXPECT_EQ(rig.state.LoadedIndex, -1);
}

} // namespace

// Qt needs a QApplication before the first widget is made, so it is built before the tests run.
// TEST registers its test during static initialization, which is why the one defined below main
// still runs.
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
    // Spoils the form type, so this entry is listed and readable but fails on each load. Together
    // with the removed file it covers both kinds of failure.
    corrupt[8] = 'X';
    PlayerRig rig({ { "a22.wav", kSong22 }, { "b44.wav", kSong44 },
        { "c8.wav", pcmFile(1, 11025, 8, sine8(3000, 11025, 300)) },
        { "adpcm.wav", riff({ fmtChunk(2, 1, 22050, 4), chunk("data", Bytes(500, 0x55)) }) },
        { "corrupt.wav", corrupt }, { "gone.wav", kSong22 }, { "tune.mid", Bytes(40, 0) } });
    std::filesystem::remove(rig.folder / "gone.wav");
    // The fixed seed gives the same steps on every run, so a step number reported by the trace can
    // be reached again.
    std::mt19937 gen(3);
    std::vector<float> block(2 * 512);
    std::size_t failedPicks = 0;
    // Matches no row, not even the -1 that stands for no selection.
    int lastRow = -2;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        // Of twelve values, two select an entry, seven work one control each, and the remaining
        // three let the mixer run and update the position slider.
        switch (gen() % 12) {
        case 0:
        case 1: {
            // Gives -1 to count - 1, so having no selection is as likely as any one entry. The
            // conversion to int comes before the subtraction, which would wrap around in unsigned
            // arithmetic.
            const int row = int(gen() % unsigned(rig.ListBox1->count() + 1)) - 1;
            rig.ListBox1->setCurrentRow(row);
            const std::string name
                = row < 0 ? std::string() : rig.ListBox1->item(row)->text().toStdString();
            // A failed entry picked again is not reloaded, so it shows no second dialog.
            if ((name == "corrupt" || name == "gone") && row != lastRow)
                ++failedPicks;
            // A step without a selection leaves lastRow alone, because the controller still
            // remembers the failed entry: picking it, then nothing, then it again shows one
            // dialog.
            if (row >= 0)
                lastRow = row;
            rig.controller->PlaySelected();
            break;
        }
        case 2:
            rig.controller->BitBtn1Click();
            break;
        case 3:
            rig.Loop->setChecked(!rig.Loop->isChecked());
            rig.controller->LoopClick();
            break;
        case 4:
            rig.TrackBar1->setPosition(int(gen() % 20001) - 10000);
            rig.controller->TrackBar1Change();
            break;
        case 5:
            rig.TrackBar3->setPosition(-int(gen() % 5001));
            rig.controller->TrackBar3Change();
            break;
        case 6:
            rig.setFrequency(int(100 + gen() % 99901));
            break;
        case 7:
            rig.controller->Button1Click();
            break;
        case 8:
            rig.PosBar->setPosition(int(gen() % 1001));
            rig.controller->PosBarChange();
            // Half of the drags stay held, so later steps also run while the position slider is
            // being dragged.
            if (gen() % 2)
                rig.controller->PosBarRelease();
            break;
        default:
            audio::Engine::instance().render(block, 44100);
            rig.controller->UpdatePosBar();
            break;
        }
        ASSERT_GE(rig.PosBar->Position(), rig.PosBar->Min());
        ASSERT_LE(rig.PosBar->Position(), rig.PosBar->Max());
        ASSERT_GE(rig.state.FrequencyValue, 100);
        ASSERT_LE(rig.state.FrequencyValue, 100000);
        // Length and position are in bytes only in WAV mode. The position must stay strictly below
        // the length, even at the end of a sound.
        if (rig.state.PlayMode == 0 && rig.output.HasSoundBuffer()) {
            ASSERT_LT(rig.output.GetSoundPosition(), uint32_t(rig.state.SoundLength));
        }
        // failedPicks is raised before the entry is played, so the number of dialogs can never run
        // ahead of it.
        ASSERT_LE(rig.dialogs.size(), failedPicks);
    }
    // Without a single failed pick the comparison of the two counts would prove nothing.
    EXPECT_GT(failedPicks, 0u);
    EXPECT_EQ(rig.dialogs.size(), failedPicks);
}
