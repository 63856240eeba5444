#pragma once
// The process's one FluidSynth synthesiser with its SoundFont, loaded once on a background
// thread. After synth() has returned, the synth is used only by the one sequencer source
// attached to the engine (render side), or by the UI thread while none is attached.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_hashtable_t fluid_settings_t;

namespace mci {

// The synth's output gain. FluidSynth's default of 0.2 leaves a General MIDI tune some 25 dB
// below a normalised WAV file; 0.8 brings the two close without clipping dense files much.
inline constexpr double kSynthGain = 0.8;

class SynthHost {
public:
    static SynthHost& instance();

    // The settings key "SoundFont"; only before the load starts.
    void setSoundFontPath(std::string path);
    // Starts the background load if it has not started. Never blocks.
    void startLoading();
    // Waits for the load. The synth, or null when no SoundFont could be loaded.
    fluid_synth_t* synth();
    // Sets the synth's rate. Only while no sequencer source is attached.
    void setSampleRate(int rate);
    int sampleRate() const { return m_rate; }

    int loads() const;
    std::string loadedPath() const;

private:
    SynthHost() = default;
    ~SynthHost();
    void load();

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
    int m_rate = 44100;
};

} // namespace mci
