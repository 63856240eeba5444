#pragma once
// A player over a temporary folder of generated sound files, with no window: rows are the
// files in name order, each with its entry, and what the player's signals told is kept. The
// media layer is a recording channel; the output engine is rendered by hand (no device is
// opened unless a test opens it).

#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/WavWriter.h"

#include "midi/LayerChannel.h"
#include "platform/audio/Engine.h"
#include "playback/Player.h"
#include "soundlist/SoundScan.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Records the command strings; answers "Status PlayingMIDI Position", "Length" and "Mode" with
// its fields, and every "Open" with `openOutcome`. tell() hands the player a notice.
class RecordingChannel : public LayerChannel {
public:
    std::vector<std::string> sent;
    int position = 0; // ms
    int length = 0; // ms
    std::string mode;
    LayerOutcome openOutcome = LayerOutcome::Done;

    std::string sendString(const std::string& command) override
    {
        sent.push_back(command);
        if (command == "Status PlayingMIDI Position")
            return std::to_string(position);
        if (command == "Status PlayingMIDI Length")
            return std::to_string(length);
        if (command == "Status PlayingMIDI Mode")
            return mode;
        return {};
    }
    LayerReply sendCommand(const std::string& command) override
    {
        LayerReply reply = LayerChannel::sendCommand(command);
        if (command.starts_with("Open ") && openOutcome != LayerOutcome::Done)
            reply = { openOutcome, {}, "No SoundFont could be loaded." };
        return reply;
    }
    void tell(LayerNotice notice) { notify(notice); }
};

struct PlayerRig {
    testsupport::TempDir dir { "sonavo-player" }; // also the configuration folder
    std::filesystem::path folder { dir.path() };
    std::vector<std::string> names; // row -> file name without its extension
    std::vector<SoundEntry> entries; // row -> entry
    RecordingChannel* channel = nullptr; // the player's
    std::unique_ptr<Player> player;

    // Each signal's arguments as last told since forget(): "volume" -> "-4000", "info" ->
    // "<title>|<text>|bold" ...; playbackChanged only counts.
    std::map<std::string, std::string> told;
    std::vector<QString> errors; // every errorRaised, never forgotten
    std::vector<std::string> loads; // "started <last>", "advanced <n>", "finished", in order
    int playbackChanges = 0;

    // files: name -> contents, written into a fresh temporary folder.
    // loadingBoxDelayMs, afterLoadStep: as Player::setLoadPacing.
    explicit PlayerRig(const std::map<std::string, testsupport::Bytes>& files,
        bool mediaLayerOnly = false, int loadingBoxDelayMs = 100,
        std::function<void()> afterLoadStep = {})
    {
        for (const auto& [name, bytes] : files) {
            testsupport::writeFile(folder / name, bytes);
            const std::filesystem::path path = folder / name;
            names.push_back(path.stem().string());
            entries.push_back({ path.string(), soundKindOf(name, true).value_or(SoundKind::Wave) });
        }
        auto recorder = std::make_unique<RecordingChannel>();
        channel = recorder.get();
        player = std::make_unique<Player>(
            Player::Options { .mediaLayerOnly = mediaLayerOnly, .baseDir = folder.string() + "/" },
            std::move(recorder));
        player->setLoadPacing(loadingBoxDelayMs, std::move(afterLoadStep));
        listen();
    }

    int rowOf(const std::string& name) const
    {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : int(it - names.begin());
    }

    // A command as the window gives it: then the player follows its position.
    void act(const std::function<void(Player&)>& command)
    {
        command(*player);
        player->followPosition();
    }
    // Plays as a click does and lets the load (on its own thread) come to its end.
    void play(const std::string& name)
    {
        startPlaying(name);
        finishLoad();
    }
    // The click alone: a load may still be running afterwards.
    void startPlaying(const std::string& name)
    {
        const int row = rowOf(name);
        act([&](Player& p) { p.playEntry(row, &entries[std::size_t(row)]); });
    }
    // Runs events until no load runs; false when one is still running at the deadline.
    bool finishLoad() const
    {
        return testsupport::waitFor([this] { return !player->isLoading(); });
    }
    void forget() { told.clear(); }

    // Mixes `frames` frames of what the engine's sources play, at 44100 Hz: interleaved stereo.
    static std::vector<float> render(int frames)
    {
        std::vector<float> out(std::size_t(2 * frames));
        audio::Engine::instance().render(out, 44100);
        return out;
    }
    static bool sounding(int frames = 512)
    {
        const std::vector<float> out = render(frames);
        return std::any_of(out.begin(), out.end(), [](float s) { return s != 0; });
    }

    // The WAV position in bytes. positionUs() truncates; for byte rates under 10^6 a second
    // the byte is the one whose time rounds up to it.
    int64_t positionBytes() const
    {
        const WaveFormatRecord& f = player->state().waveHeader;
        const int64_t perSecond = int64_t(f.nSamplesPerSec) * f.nBlockAlign;
        return (player->positionUs() * perSecond + 999999) / 1000000;
    }

private:
    void listen()
    {
        Player* p = player.get();
        const auto number = [this](const char* name) {
            return [this, name](int32_t value) { told[name] = std::to_string(value); };
        };
        QObject::connect(p, &Player::volumeChanged, p, number("volume"));
        QObject::connect(p, &Player::panChanged, p, number("pan"));
        QObject::connect(p, &Player::rateChanged, p, number("rate"));
        QObject::connect(p, &Player::positionChanged, p, number("position"));
        QObject::connect(
            p, &Player::loopingChanged, p, [this](bool on) { told["looping"] = on ? "1" : "0"; });
        QObject::connect(
            p, &Player::defaultsChanged, p, [this](bool at) { told["defaults"] = at ? "1" : "0"; });
        QObject::connect(p, &Player::controlsEnabledChanged, p,
            [this](bool enabled) { told["controls"] = enabled ? "1" : "0"; });
        QObject::connect(p, &Player::infoPanelChanged, p, [this](const InfoPanelTexts& t) {
            told["info"]
                = (t.infoTitle + '|' + t.infoText + (t.infoTextBold ? "|bold" : "|")).toStdString();
        });
        QObject::connect(p, &Player::errorRaised, p, [this](const QString& text) {
            told["error"] = text.toStdString();
            errors.push_back(text);
        });
        QObject::connect(p, &Player::seeked, p, [this] { told["seeked"] = ""; });
        QObject::connect(p, &Player::loadStarted, p,
            [this](int32_t last) { loads.push_back("started " + std::to_string(last)); });
        QObject::connect(p, &Player::loadAdvanced, p,
            [this](int32_t at) { loads.push_back("advanced " + std::to_string(at)); });
        QObject::connect(p, &Player::loadFinished, p, [this] { loads.push_back("finished"); });
        QObject::connect(p, &Player::playbackChanged, p, [this] { ++playbackChanges; });
    }
};
