#pragma once
// The window's part that the playback controller drives, built as the form builds it, over a
// temporary folder of generated sound files.

#include "WavFixture.h"

#include "controls/Slider.h"
#include "midi/MidiPlayback.h"
#include "soundlist/SoundList.h"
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

// Records the command strings; answers "Status ... Position" with `position`.
class RecordingChannel : public MciChannel {
public:
    std::vector<std::string> commands;
    int position = 0;
    std::string SendMciString(const std::string& command) override
    {
        commands.push_back(command);
        if (command.find("osition") != std::string::npos)
            return std::to_string(position);
        return {};
    }
};

struct PlayerRig {
    std::filesystem::path folder;
    SharedState state;
    RecordingChannel channel;
    QWidget window;
    QListWidget* ListBox1;
    TTrackSlider* TrackBar1;
    TTrackSlider* TrackBar2;
    TTrackSlider* TrackBar3;
    TTrackSlider* PosBar;
    QCheckBox* Loop;
    QGroupBox* GroupBox1;
    QPushButton* Button1;
    QGroupBox* LoadingBox;
    TRedGauge* LoadingGauge;
    QLabel* Label1;
    QLabel* Label2;
    SoundItemsCollection items;
    std::vector<QString> dialogs;
    SoundOutput output { state };
    std::unique_ptr<MidiPlayback> midi;
    std::unique_ptr<PlaybackController> controller;

    // files: name -> contents, written into a fresh temporary folder and listed.
    explicit PlayerRig(const std::map<std::string, wavfixture::Bytes>& files)
    {
        char pattern[] = "/tmp/sonavo-player-XXXXXX";
        folder = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        for (const auto& [name, bytes] : files)
            wavfixture::writeFile(folder / name, bytes);

        ListBox1 = new QListWidget(&window);
        GroupBox1 = new QGroupBox(QStringLiteral("Frequency"), &window);
        TrackBar1 = slider(-10000, 10000, 0);
        TrackBar3 = slider(-5000, 0, -5000);
        TrackBar2 = slider(100, 100000, 88915);
        PosBar = slider(0, 1000, 0);
        Loop = new QCheckBox(QStringLiteral("loop sound"), &window);
        Button1 = new QPushButton(QStringLiteral("Defaults"), &window);
        Button1->setEnabled(false);
        LoadingBox = new QGroupBox(QStringLiteral("Loading..."), &window);
        LoadingBox->hide();
        LoadingGauge = new TRedGauge(LoadingBox);
        Label1 = new QLabel(&window);
        Label2 = new QLabel(&window);

        state.BaseDir = folder.string() + "/";
        state.WaveHeader.nSamplesPerSec = 11025;
        FillSoundList(ListBox1, items, state.BaseDir, false, true, false);

        midi = std::make_unique<MidiPlayback>(state, channel,
            MidiControls { ListBox1, Loop, TrackBar1, TrackBar2, TrackBar3 },
            [this] { controller->UpdateInfoPanel(); });
        WaveControls c;
        c.ListBox1 = ListBox1;
        c.TrackBar1 = TrackBar1;
        c.TrackBar2 = TrackBar2;
        c.TrackBar3 = TrackBar3;
        c.PosBar = PosBar;
        c.Loop = Loop;
        c.GroupBox1 = GroupBox1;
        c.Button1 = Button1;
        c.LoadingBox = LoadingBox;
        c.LoadingGauge = LoadingGauge;
        c.Label1 = Label1;
        c.Label2 = Label2;
        controller = std::make_unique<PlaybackController>(
            state, output, *midi, c, [this](const QString& text) { dialogs.push_back(text); });
    }

    ~PlayerRig()
    {
        controller.reset();
        output.DropSoundBuffer();
        std::filesystem::remove_all(folder);
    }

    TTrackSlider* slider(int min, int max, int position)
    {
        auto* s = new TTrackSlider(&window);
        s->setMin(min);
        s->setMax(max);
        s->setPosition(position);
        return s;
    }

    int rowOf(const std::string& name) const
    {
        for (int row = 0; row < ListBox1->count(); ++row)
            if (ListBox1->item(row)->text().toStdString() == name)
                return row;
        return -1;
    }

    void play(const std::string& name)
    {
        ListBox1->setCurrentRow(rowOf(name));
        controller->PlaySelected();
    }

    // The frequency slider set to `rate` Hz, as the user would leave it.
    void setFrequency(int rate)
    {
        TrackBar2->setPosition(TrackBar2->Max() + TrackBar2->Min() - rate);
        controller->TrackBar2Change();
    }
};
