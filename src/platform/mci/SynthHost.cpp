/*
 * Loads one FluidSynth synth and the first SoundFont it accepts on a background thread, which is
 * started at most once. load() works on local variables without holding the lock, then publishes
 * the results under it and wakes the callers blocked in synth(). A load that finds no usable
 * SoundFont finishes too, so those callers get null instead of waiting forever.
 */
#include "platform/mci/SynthHost.h"

#include <fluidsynth.h>

#include <sys/stat.h>

#include <vector>

namespace mci {

namespace {

    void silentLog(int, const char*, void*) { }

    bool isRegularFile(const std::string& path)
    {
        struct stat st;
        return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    const char* const kDefaultSoundFonts[] = {
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/soundfonts/default.sf2",
    };

} // namespace

SynthHost& SynthHost::instance()
{
    // Never destroyed: the engine's callback may still run during static destruction.
    static SynthHost* host = new SynthHost;
    // Its destructor runs at exit and waits for a load still in progress, which the host, never
    // being destroyed, would not do itself.
    static struct Joiner {
        ~Joiner()
        {
            if (host->m_thread.joinable())
                host->m_thread.join();
        }
    } joiner;
    return *host;
}

SynthHost::~SynthHost() = default;

void SynthHost::setSoundFontPath(std::string path)
{
    {
        std::lock_guard lock(m_mutex);
        // Once the load has started a new path is dropped, as load() may already have copied
        // m_userPath.
        if (!m_started)
            m_userPath = std::move(path);
    }
    startLoading();
}

void SynthHost::startLoading()
{
    std::lock_guard lock(m_mutex);
    if (m_started)
        return;
    // Set under the lock before the thread is made, so two callers cannot both start one.
    m_started = true;
    m_thread = std::thread([this] { load(); });
}

void SynthHost::load()
{
    // Done before anything else is created, so that messages from the setup below are silenced as
    // well.
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, silentLog, nullptr);

    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    std::string loaded;
    int loads = 0;
    if (settings) {
        // Only one thread calls the synth at a time, so its own mutex is not wanted.
        fluid_settings_setint(settings, "synth.threadsafe-api", 0);
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
        fluid_settings_setnum(settings, "synth.gain", kSynthGain);
        synth = new_fluid_synth(settings);
    }
    std::string userPath;
    {
        std::lock_guard lock(m_mutex);
        userPath = m_userPath;
    }
    if (synth) {
        // A SoundFont named in the settings that cannot be loaded falls back to the defaults.
        std::vector<std::string> candidates;
        if (!userPath.empty())
            candidates.push_back(userPath);
        for (const char* path : kDefaultSoundFonts)
            candidates.emplace_back(path);
        for (const std::string& path : candidates) {
            // Paths that are absent or not regular files are passed over without counting as a
            // load.
            if (!isRegularFile(path))
                continue;
            // Counts attempts, not successes: one file that fails followed by one that loads adds
            // 2.
            ++loads;
            if (fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED) {
                loaded = path;
                break;
            }
        }
    }
    // A synth without a SoundFont is given up, so a null m_synth covers both kinds of failure.
    if (synth && loaded.empty()) {
        delete_fluid_synth(synth);
        synth = nullptr;
    }
    std::lock_guard lock(m_mutex);
    m_settings = settings;
    m_synth = synth;
    m_loadedPath = loaded;
    m_loads += loads;
    // Set in the same locked section as the results, so a waiter that sees it also sees the final
    // m_synth.
    m_finished = true;
    m_done.notify_all();
}

fluid_synth_t* SynthHost::synth()
{
    startLoading();
    std::unique_lock lock(m_mutex);
    // The predicate lets a call made after the load return at once and sends a spurious wake-up
    // back to waiting.
    m_done.wait(lock, [this] { return m_finished; });
    return m_synth;
}

void SynthHost::setSampleRate(int rate)
{
    fluid_synth_t* s = synth();
    // m_rate begins at 44100, the rate load() gives the synth, so a first call with 44100 changes
    // nothing.
    if (!s || rate == m_rate || rate <= 0)
        return;
        // Deprecated because it is no real-time operation; here no source renders meanwhile.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(s, float(rate));
#pragma GCC diagnostic pop
    m_rate = rate;
}

int SynthHost::loads() const
{
    std::lock_guard lock(m_mutex);
    return m_loads;
}

std::string SynthHost::loadedPath() const
{
    std::lock_guard lock(m_mutex);
    return m_loadedPath;
}

} // namespace mci
