/*
 * Builds a working playback controller for one test: real widgets on a window that stays hidden
 * unless a test shows it, a real SoundOutput, and a RecordingChannel in place of the media command
 * layer. The constructor writes and lists the given files, then ties the MIDI and WAV sides to one
 * SharedState, which tests both set and read back. After play() the results show up in that state,
 * in the widgets, in channel.commands and in dialogs. To move a slider, a test sets its value and
 * then calls the controller's handler itself.
 */
#pragma once
// The window's part that the playback controller drives, built as the window builds it, over a
// temporary folder of generated sound files.

#include "support/TempDir.h"
#include "support/WavWriter.h"

#include "controls/LoadingGauge.h"
#include "controls/SliderDesigns.h"
#include "controls/KnobSlider.h"
#include "midi/MidiPlayback.h"
#include "soundlist/SoundScan.h"
#include "wave/PlaybackController.h"
#include "wave/SoundOutput.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Records the command strings; answers "Status ... Position" with `position`, and every
// "Open" with `openOutcome`.
class RecordingChannel : public MciChannel {
public:
    std::vector<std::string> commands;
    int position = 0;
    MciOutcome openOutcome = MciOutcome::Done;
    std::string sendMciString(const std::string& command) override
    {
        // Recorded before it is answered, so commands are kept in the order sent and back() is the
        // latest. Commands other than the position query get an empty reply.
        commands.push_back(command);
        if (command == "Status PlayingMIDI Position")
            return std::to_string(position);
        return {};
    }
    MciReply sendMciCommand(const std::string& command) override
    {
        // The base class handles the command first, and its reply is replaced only for an "Open "
        // when a test has asked for a failure.
        MciReply reply = MciChannel::sendMciCommand(command);
        if (command.starts_with("Open ") && openOutcome != MciOutcome::Done)
            reply = { openOutcome, {}, "No SoundFont could be loaded." };
        return reply;
    }
};

struct PlayerRig {
    testsupport::TempDir dir { "sonavo-player" }; // also the configuration folder
    std::filesystem::path folder { dir.path() };
    SharedState state;
    RecordingChannel channel;
    QWidget window;
    // The widgets belong to the window through their Qt parents and are deleted with it, so these
    // pointers are never freed here.
    QListWidget* soundList;
    KnobSlider* panSlider;
    KnobSlider* rateSlider;
    KnobSlider* volumeSlider;
    KnobSlider* positionSlider;
    QCheckBox* loopBox;
    QGroupBox* rateBox;
    QPushButton* defaultsButton;
    QGroupBox* loadingBox;
    LoadingGauge* loadingGauge;
    QLabel* infoTitle;
    QLabel* infoText;
    SoundEntries items;
    std::vector<QString> dialogs;
    // Must stay below state, which it is built from: members are constructed in the order they are
    // declared.
    SoundOutput output { state };
    std::unique_ptr<MidiPlayback> midi;
    std::unique_ptr<PlaybackController> controller;

    // files: name -> contents, written into a fresh temporary folder and listed.
    explicit PlayerRig(const std::map<std::string, testsupport::Bytes>& files)
    {
        // The files have to be on disk before fillSoundList reads the folder.
        for (const auto& [name, bytes] : files)
            testsupport::writeFile(folder / name, bytes);

        soundList = new QListWidget(&window);
        rateBox = new QGroupBox(QStringLiteral("Frequency"), &window);
        panSlider = makeSlider(&window, design::kPanSlider);
        volumeSlider = makeSlider(&window, design::kVolumeSlider);
        rateSlider = makeSlider(&window, design::kRateSlider);
        positionSlider = makeSlider(&window, design::kPositionSlider);
        loopBox = new QCheckBox(QStringLiteral("loop sound"), &window);
        defaultsButton = new QPushButton(QStringLiteral("Defaults"), &window);
        defaultsButton->setEnabled(false);
        loadingBox = new QGroupBox(QStringLiteral("Loading..."), &window);
        loadingBox->hide();
        loadingGauge = new LoadingGauge(loadingBox);
        infoTitle = new QLabel(&window);
        infoText = new QLabel(&window);

        state.baseDir = folder.string() + "/";
        // The rate that counts as the default until a first file is loaded.
        state.waveHeader.nSamplesPerSec = 11025;
        fillSoundList(soundList, items, state.baseDir, false, true, false);

        // The callback reads controller when it is called, not when it is made. The controller is
        // created only further down because it needs midi, so the callback must not run before the
        // constructor ends.
        midi = std::make_unique<MidiPlayback>(state, channel,
            MidiControls { soundList, loopBox, panSlider, rateSlider, volumeSlider },
            [this] { controller->updateInfoPanel(); });
        WaveControls c;
        c.soundList = soundList;
        c.panSlider = panSlider;
        c.rateSlider = rateSlider;
        c.volumeSlider = volumeSlider;
        c.positionSlider = positionSlider;
        c.loopBox = loopBox;
        c.rateBox = rateBox;
        c.defaultsButton = defaultsButton;
        c.loadingBox = loadingBox;
        c.loadingGauge = loadingGauge;
        c.infoTitle = infoTitle;
        c.infoText = infoText;
        // Dialog texts are collected instead of shown, so no test waits for a click.
        controller = std::make_unique<PlaybackController>(
            state, output, *midi, c, [this](const QString& text) { dialogs.push_back(text); });
    }

    ~PlayerRig()
    {
        // The controller goes first, while the output, state and widgets it uses still exist. Only
        // then is the sound buffer dropped.
        controller.reset();
        output.dropSoundBuffer();
    }

    int rowOf(const std::string& name) const
    {
        for (int row = 0; row < soundList->count(); ++row)
            if (soundList->item(row)->text().toStdString() == name)
                return row;
        // Entries are listed without their extension, "a22" for "a22.wav". An unknown name gives
        // -1, with which play() clears the selection.
        return -1;
    }

    void play(const std::string& name)
    {
        soundList->setCurrentRow(rowOf(name));
        controller->playSelected();
    }

    // The frequency slider set to `rate` Hz, as the user would leave it.
    void setRate(int rate)
    {
        // The slider is inverted: 30000 Hz is 100000 + 100 - 30000 = 70100.
        rateSlider->setValue(rateSlider->maximum() + rateSlider->minimum() - rate);
        controller->rateChanged();
    }
};
