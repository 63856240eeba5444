#pragma once
// A FluidSynth synthesiser with its SoundFont, loaded on a background thread once MIDI is
// wanted; the process plays through one, instance(). Samples are read on demand (dynamic sample
// loading): only the presets a file selects are made resident, on the UI thread at open, so the
// render side never reads the SoundFont. After synth() has returned, the synth is used only by the
// one sequencer source attached to the engine (render side), or by the UI thread while none is
// attached.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_hashtable_t fluid_settings_t;

namespace midi {

// A preset as FluidSynth addresses it: bank 128 is the percussion bank.
struct PresetId {
    int bank = 0;
    int program = 0;
    auto operator<=>(const PresetId&) const = default;
};

class SynthHost {
public:
    // The process's host. Never destroyed (the engine's callback may still render during the
    // exit); at the exit its loader is stopped before anything it uses goes.
    static SynthHost& instance();

    SynthHost();
    // Stops a load in progress (see abandon()), then frees the synth.
    ~SynthHost();
    SynthHost(const SynthHost&) = delete;
    SynthHost& operator=(const SynthHost&) = delete;

    // The settings key "SoundFont"; only before the load starts. Does not start it.
    void setSoundFontPath(std::string path);
    // Starts the background load if it has not started. Never blocks.
    void startLoading();
    bool loadingStarted() const;
    // Waits for the load. The synth, or null when no SoundFont could be loaded.
    fluid_synth_t* synth();
    // Sets the synth's rate. Only while no sequencer source is attached.
    void setSampleRate(int rate);
    int sampleRate() const { return m_rate; }

    // Makes exactly `presets` (plus the defaults a reset selects) resident and leaves the
    // channels at their defaults. UI thread, only while no sequencer source is attached.
    void usePresets(const std::set<PresetId>& presets);
    // How loud a preset sounds at unit gain, effects included: a note at full velocity, held,
    // at a few keys across the range (samples and filters differ along it); for percussion, a
    // few drum keys struck together. Powers are K-weighted and the two channels' summed, as
    // loudness (BS.1770) counts them. All zero when the preset does not sound.
    struct Level {
        struct AtKey {
            double onset = 0; // square root of the power over the first kOnsetS
            double held = 0; // the same while held from kOnsetS to kOnsetS + kHeldS
            // How fast the held power falls, in e-folds per second (0 for a sustained sound).
            double decayPerS = 0;
            double releaseEnergy = 0; // power times seconds in the kReleaseS after note-off
        };
        static constexpr int kKeys[] = { 40, 56, 72, 88 };
        AtKey atKeys[std::size(kKeys)];
        // Velocity v scales the amplitude by (v / 127) to this power (2 for the SoundFont
        // default modulator; presets may override it).
        double velocityExponent = 2;

        bool sounds() const;
        // At any key: interpolated in decibels between the measured keys, held beyond them.
        AtKey at(int key) const;
    };
    static constexpr double kOnsetS = 0.15;
    static constexpr double kHeldS = 0.25;
    static constexpr double kReleaseS = 0.4;
    // Measured once per preset (the defaults while loading, unless an open already waits for
    // the synth); same thread rule as usePresets().
    Level presetLevel(PresetId preset);

    // Stops a load in progress and waits for its thread: a SoundFont still being read fails
    // at its next read, and the steps after the read (the resident presets, their levels) are
    // left out. The synth is kept as the load left it; nothing loads after this. For the end
    // of the process.
    void abandon();

    int loads() const;
    std::string loadedPath() const;

private:
    void load();

    // Set by abandon(); read by the loader between its steps and by its reads.
    std::atomic<bool> m_abandoned { false };
    // Set by the first synth(): the loader then leaves out what can wait.
    std::atomic<bool> m_wanted { false };
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    std::thread m_thread;
    bool m_started = false;
    bool m_finished = false;
    std::string m_userPath;
    std::string m_loadedPath;
    int m_loads = 0;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    int m_sfontId = -1;
    int m_rate = 44100;

    // UI thread only, after synth() has returned.
    std::set<PresetId> m_pinned;
    std::map<PresetId, Level> m_levels;
};

} // namespace midi
