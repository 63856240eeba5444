#pragma once
// The player: what plays, and the commands that change it. The window, the desktop's media
// controls and the CD bar send these commands and show what the signals say; none of them
// holds a value of its own. UI thread only.
//
// A command may throw std::runtime_error (a device or buffer that fails, a CD player that
// never opened); the caller shows it in the standard error box and then calls
// followPosition(), as after every command.

#include "playback/InfoPanel.h"
#include "playback/PlayerState.h"
#include "soundlist/SoundScan.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CdPlayback;
class LayerChannel;
class LayerPlayback;
class QTimer;
class SoundOutput;
class WavePlayback;
enum class LayerNotice;
namespace cdaudio {
class CdPlayer;
class Disc;
}

class Player : public QObject {
    Q_OBJECT
    // A load runs on a thread of its own; what it found reaches the player once it ends.
    Q_PROPERTY(bool loading READ isLoading)
public:
    // The live controls' ranges; the window's sliders are built with the same.
    static constexpr int32_t kVolumeMin = -5000; // hundredths of a dB
    static constexpr int32_t kVolumeMax = 0;
    static constexpr int32_t kPanMin = -10000;
    static constexpr int32_t kPanMax = 10000;
    static constexpr int32_t kRateMin = 100; // Hz
    static constexpr int32_t kRateMax = 100000;
    // The position is told in steps 0..kPositionSteps - 1 of the sound (or CD track).
    static constexpr int32_t kPositionSteps = 1001;
    // How often the position is told while it can change.
    static constexpr int kPositionTickMs = 50;

    static inline const QString kCannotOpenText
        = QStringLiteral("Couldn't open the file.\rThe file may not exist.");
    static inline const QString kCorruptText
        = QStringLiteral("Couldn't decode the WAV data.\rThe file format seems to be corrupted.");

    struct Options {
        bool mediaLayerOnly = false; // "/M" and "/CD": every file through the media layer
        std::string baseDir; // the listed folder, ends with "/"
    };

    // How long a load runs before the loading box shows: a shorter one would only flash.
    static constexpr int kLoadingBoxDelayMs = 100;

    // A player whose media-layer commands go to the platform's media layer.
    explicit Player(Options options, QObject* parent = nullptr);
    // A player whose media-layer commands go through `channel` (tests record them); the
    // channel's notices reach the player as the platform's do.
    Player(Options options, std::unique_ptr<LayerChannel> channel, QObject* parent = nullptr);
    ~Player() override;

    // Runs the player's own moments (the position tick, a media-layer notice) as the owner
    // runs its handlers: showing what they throw, then followPosition(). Unset, they run bare.
    using Guard = std::function<void(const std::function<void()>&)>;
    void setGuard(Guard guard) { m_guard = std::move(guard); }

    const PlayerState& state() const { return m_state; }
    const Options& options() const { return m_options; }
    // The listed folder changed (a drop): the panel names files relative to it.
    void setBaseDir(std::string baseDir) { m_options.baseDir = std::move(baseDir); }
    // For tests, the next loads' pacing: how long one runs before its box shows, and what
    // runs on the loading thread after each block read or decoded (a test holds a load there).
    void setLoadPacing(int loadingBoxDelayMs, std::function<void()> afterLoadStep)
    {
        m_loadingBoxDelayMs = loadingBoxDelayMs;
        m_afterLoadStep = std::move(afterLoadStep);
    }

    // Start-up: opens the output device; throws "Error while creating the sound output
    // object" when none opens (not with mediaLayerOnly).
    void openSoundDevice();
    // The SoundFont for MIDI (the settings key), and its reading in the background once MIDI
    // can play. Neither blocks.
    static void setSoundFontPath(std::string path);
    static void preloadSoundFont();
    // At start, before the window is built: the sound device's set-up runs meanwhile
    // (nothing with "/M", where the media layer opens it when it first plays).
    static void openSoundDeviceAhead(bool mediaLayerOnly);
    // Turns the player into the CD player of `device` (the default drive when empty). Throws
    // the CD player's error when it cannot open; nothing changes then.
    CdPlayback& enterCdMode(const std::string& device);
    // The same on a CD player and a disc of the caller's: tests render a Manual player by
    // hand, over disc images and drives they make.
    CdPlayback& enterCdMode(
        std::unique_ptr<cdaudio::CdPlayer> cdPlayer, std::unique_ptr<cdaudio::Disc> disc);
    // In CD mode, whether or not its disc opened; else null.
    CdPlayback* cd() const { return m_cd.get(); }
    // Closes the media layer and the output device; the CD's stop is the caller's (it throws
    // for a player that never opened).
    void shutDown();

    // Plays list row `row` (its entry; null for a filler row) from its start, loading it unless
    // it is the one loaded; row -1 (nothing selected) only ends a position drag. A load runs
    // while events do: the sound starts once it is over, unless another command came first.
    void playEntry(int row, const SoundEntry* entry);
    void stop();
    // Media controls' pause: the sound stops where it is and resume() goes on from there.
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }
    // A sound is being read or decoded; it plays once the load is over.
    bool isLoading() const;
    int32_t pausedRow() const { return m_pausedRow; }
    void setLooping(bool looping);
    void setVolume(int32_t millibels);
    void setPan(int32_t pan);
    void setRate(int32_t hz);
    void resetVolumeAndRate(); // the Defaults button
    // The position knob moved by hand to `step`, and let go there.
    void dragPosition(int32_t step);
    void releasePosition(int32_t step);
    // The folder watch moved the loaded entry to another row (-1: it is gone).
    void setLoadedRow(int32_t row) { m_state.loadedRow = row; }
    // Another folder is listed: unless its list holds the loaded entry, the panel describes
    // nothing, as at a start there (what plays goes on to its end).
    void folderListed();

    // True while something plays whose position the knob follows (and always in CD mode).
    bool positionCanChange() const;
    bool isPlaying() const;
    // Where the sound in hand is, and how long it is, in microseconds; -1 when unknown.
    int64_t positionUs() const;
    int64_t lengthUs() const;
    // The live controls take input (not while the media layer plays: it has none of them).
    bool controlsEnabled() const { return m_controlsEnabled; }
    bool atDefaults() const;
    // The rate box's caption for the rate in hand.
    QString rateCaption() const;
    InfoPanelTexts infoPanel() const;

    // Starts the position tick while a position can change; otherwise stops it and tells
    // the position once, where the last command left it. Runs after every command.
    void followPosition();
    // The tick: tells the position (in CD mode also the disc's state).
    void updatePosition();

signals:
    void volumeChanged(int32_t millibels);
    void panChanged(int32_t pan);
    void rateChanged(int32_t hz);
    void loopingChanged(bool looping);
    void defaultsChanged(bool atDefaults);
    void controlsEnabledChanged(bool enabled);
    void infoPanelChanged(const InfoPanelTexts& texts);
    // The knob's place, 0..kPositionSteps - 1 (may lie outside: the knob clamps it).
    void positionChanged(int32_t step);
    // A load that lasts: it begins (progress 0..last, in bytes of the file), advances (at most
    // once per frame), ends. Only for a load that has run kLoadingBoxDelayMs.
    void loadStarted(int32_t last);
    void loadAdvanced(int32_t position);
    void loadFinished();
    // A load or open failed; the text as stored ("\r" for a line break). Shown modally.
    void errorRaised(const QString& text);
    // What plays, or whether it plays, may have changed; sent after each position tick too.
    void playbackChanged();
    // The position jumped by a seek.
    void seeked();

private:
    friend class WavePlayback;
    friend class LayerPlayback;
    friend class CdPlayback;

    void playOnLayer(int row, const SoundEntry* entry);
    void playWave(int row, const SoundEntry& entry);
    void playEnded(LayerNotice notice);
    void loadEnded(); // WavePlayback's load is over: the panel, the rate, and the play
    void dropLoad(); // a load still running is given up
    void setControlsEnabled(bool enabled);
    void updateInfoPanel();
    void announceDefaults();
    void runGuarded(const std::function<void()>& moment);

    Options m_options;
    int m_loadingBoxDelayMs = kLoadingBoxDelayMs;
    std::function<void()> m_afterLoadStep;
    Guard m_guard;
    PlayerState m_state;
    std::optional<SoundEntry> m_shownEntry; // the entry the panel describes once loaded
    bool m_controlsEnabled = true;
    // A pause through the media controls: which row, and where the media layer was (ms).
    // Dropped as soon as anything else plays.
    bool m_paused = false;
    int32_t m_pausedRow = -1;
    int32_t m_pausedLayerMs = 0;

    std::unique_ptr<SoundOutput> m_output;
    std::unique_ptr<LayerChannel> m_channel; // outlives m_layer, which sends through it
    std::unique_ptr<WavePlayback> m_wave;
    std::unique_ptr<LayerPlayback> m_layer;
    std::unique_ptr<CdPlayback> m_cd;
    QTimer* m_positionTimer = nullptr; // runs only while a position can change
    bool m_shutDown = false;
};
