#include "platform/midi/SynthHost.h"

#include "platform/midi/Loudness.h"

#include <fluidsynth.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

namespace midi {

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

    constexpr int kSoftVelocity = 64;

    // While a loader reads a SoundFont's structure on this thread: its host's abandon flag.
    // Once that is set every read fails, so a large file does not hold the exit. Reads of
    // sample data (a preset made resident, on any thread) never fail this way: FluidSynth
    // would start voices on the samples that failed and crash rendering them.
    thread_local const std::atomic<bool>* t_abandoned = nullptr;

    bool readAbandoned() { return t_abandoned && t_abandoned->load(std::memory_order_relaxed); }

    void* openFile(const char* path) { return readAbandoned() ? nullptr : std::fopen(path, "rb"); }
    int readFile(void* buffer, fluid_long_long_t count, void* handle)
    {
        if (readAbandoned() || count < 0)
            return FLUID_FAILED;
        const std::size_t n = std::size_t(count);
        return std::fread(buffer, 1, n, static_cast<FILE*>(handle)) == n ? FLUID_OK : FLUID_FAILED;
    }
    int seekFile(void* handle, fluid_long_long_t offset, int origin)
    {
        return ::fseeko(static_cast<FILE*>(handle), off_t(offset), origin) == 0 ? FLUID_OK
                                                                                : FLUID_FAILED;
    }
    int closeFile(void* handle)
    {
        return std::fclose(static_cast<FILE*>(handle)) == 0 ? FLUID_OK : FLUID_FAILED;
    }
    fluid_long_long_t tellFile(void* handle) { return ::ftello(static_cast<FILE*>(handle)); }

    // Loudness weighting for a measure. The chorus is weighed apart: its slowly swept copies
    // of a held note beat against the note and each other, so that a fraction of a second of
    // their sum says little about what they add over a song, where the beating averages out.
    // The measure runs the chorus with one copy, which does not beat, and counts its power
    // kChorusCopiesPower times: over seconds of a held note, the default three copies give
    // 6 to 7 times one copy's power, the same across the presets tried in both SoundFonts.
    constexpr double kChorusCopiesPower = 6.3;
    struct Meter {
        explicit Meter(int rate)
            : dry(rate)
            , chorus(rate)
        {
        }
        void reset()
        {
            dry.reset();
            chorus.reset();
        }
        KWeighting dry; // the voices and the reverb
        KWeighting chorus;
    };

    // Renders `frames` frames and returns their mean power: the channels' mean squares summed,
    // K-weighted with the chorus's power added when `meter` is given.
    double renderPower(fluid_synth_t* synth, int frames, Meter* meter = nullptr)
    {
        constexpr int kBlock = 256;
        float left[kBlock], right[kBlock], chorusLeft[kBlock], chorusRight[kBlock];
        float* out[] = { left, right };
        // Reverb into the dry buffers, chorus into its own.
        float* fx[] = { left, right, chorusLeft, chorusRight };
        double sum = 0;
        for (int done = 0; done < frames; done += kBlock) {
            const int n = std::min(kBlock, frames - done);
            if (!meter) {
                fluid_synth_write_float(synth, n, left, 0, 1, right, 0, 1);
                continue;
            }
            for (float* b : fx)
                std::fill(b, b + n, 0.0f);
            fluid_synth_process(synth, n, 4, fx, 2, out);
            for (int i = 0; i < n; ++i)
                sum += meter->dry.process(left[i], right[i])
                    + kChorusCopiesPower * meter->chorus.process(chorusLeft[i], chorusRight[i]);
        }
        return frames > 0 ? sum / double(frames) : 0.0;
    }

    // Ends every voice and returns each channel to its default preset, so that nothing from
    // the last use still sounds or holds a preset.
    void quiet(fluid_synth_t* synth)
    {
        // In this order: a reset revives voices ended just before it.
        fluid_synth_system_reset(synth);
        fluid_synth_all_sounds_off(synth, -1);
        renderPower(synth, 256); // the voices finish and hand back their samples here
    }

    constexpr int kDrumKeys[] = { 36, 38, 42 }; // kick, snare, closed hi-hat

    // Measures a preset on the thread that owns the synth. With the effects, which some
    // presets lean on for much of their level; the resets before and after clear them, so
    // nothing of the measurement rings into a play.
    SynthHost::Level measure(fluid_synth_t* s, int sfontId, int rate, PresetId preset)
    {
        SynthHost::Level level;
        const bool drums = preset.bank == 128;
        const int channel = drums ? 9 : 0;
        auto select = [&] {
            quiet(s);
            return fluid_synth_program_select(s, channel, sfontId, preset.bank, preset.program)
                == FLUID_OK;
        };
        const int onset = int(SynthHost::kOnsetS * rate);
        const int halfHeld = int(SynthHost::kHeldS * rate / 2);
        const int release = int(SynthHost::kReleaseS * rate);
        if (!select())
            return level; // no such preset: it does not sound
        Meter meter(rate);
        int chorusCopies = 0;
        fluid_synth_get_chorus_group_nr(s, -1, &chorusCopies);
        fluid_synth_set_chorus_group_nr(s, -1, 1);
        // Keys struck together add their powers; a note's share is the mean. The release is
        // measured at one key (`withRelease`): elsewhere it scales with the held power.
        auto measureKeys = [&](std::span<const int> keys, bool withRelease) {
            SynthHost::Level::AtKey a;
            meter.reset();
            for (const int key : keys)
                fluid_synth_noteon(s, channel, key, 127);
            const double share = 1.0 / double(keys.size());
            const double first = renderPower(s, onset, &meter) * share;
            const double early = renderPower(s, halfHeld, &meter) * share;
            const double late = renderPower(s, halfHeld, &meter) * share;
            if (withRelease) {
                for (const int key : keys)
                    fluid_synth_noteoff(s, channel, key);
                a.releaseEnergy = renderPower(s, release, &meter) * SynthHost::kReleaseS * share;
            }
            if (early > 0 && late > 0 && late < early)
                a.decayPerS = std::log(early / late) / (SynthHost::kHeldS / 2);
            a.onset = std::sqrt(first);
            a.held = std::sqrt((early + late) / 2);
            return a;
        };
        auto onsetOf = [&](std::span<const int> keys, int velocity) {
            if (!select())
                return 0.0;
            meter.reset();
            for (const int key : keys)
                fluid_synth_noteon(s, channel, key, velocity);
            return renderPower(s, onset, &meter) / double(keys.size());
        };
        // The key whose release and velocity response stand for all.
        constexpr std::size_t kMiddle = 1;
        const int middleC[] = { 60 };
        const std::span<const int> velocityKeys
            = drums ? std::span<const int>(kDrumKeys) : std::span<const int>(middleC);
        // Most of a measure's time goes to the effects, which treat every key and velocity
        // much alike: the velocity response and the keys other than the middle one are
        // measured dry, and the keys scaled by the middle key's wet-to-dry ratios.
        auto effects = [&](bool on) {
            fluid_synth_reverb_on(s, -1, on);
            fluid_synth_chorus_on(s, -1, on);
        };
        effects(false);
        const double softOnset = onsetOf(velocityKeys, kSoftVelocity);
        const double loudOnset = onsetOf(velocityKeys, 127);
        if (drums) {
            effects(true);
            select();
            const SynthHost::Level::AtKey a = measureKeys(kDrumKeys, true);
            for (auto& k : level.atKeys)
                k = a;
        } else {
            for (std::size_t i = 0; i < std::size(SynthHost::Level::kKeys); ++i) {
                select();
                const int key[] = { SynthHost::Level::kKeys[i] };
                level.atKeys[i] = measureKeys(key, false);
            }
            const SynthHost::Level::AtKey dry = level.atKeys[kMiddle];
            effects(true);
            select();
            const int middle[] = { SynthHost::Level::kKeys[kMiddle] };
            const SynthHost::Level::AtKey wet = measureKeys(middle, true);
            auto ratio = [](double w, double d) { return w > 0 && d > 0 ? w / d : 1.0; };
            const double onsetRatio = ratio(wet.onset, dry.onset);
            const double heldRatio = ratio(wet.held, dry.held);
            for (auto& k : level.atKeys) {
                k.onset *= onsetRatio;
                k.held *= heldRatio;
                k.decayPerS = std::max(0.0, k.decayPerS + wet.decayPerS - dry.decayPerS);
                k.releaseEnergy = wet.held > 0
                    ? wet.releaseEnergy * (k.held * k.held) / (wet.held * wet.held)
                    : 0.0;
            }
            level.atKeys[kMiddle] = wet;
        }
        if (softOnset > 0 && loudOnset > 0)
            level.velocityExponent = std::clamp(
                std::log(loudOnset / softOnset) / (2 * std::log(127.0 / kSoftVelocity)), 0.0, 3.0);
        quiet(s);
        fluid_synth_set_chorus_group_nr(s, -1, chorusCopies);
        return level;
    }

} // namespace

bool SynthHost::Level::sounds() const
{
    return std::any_of(
        std::begin(atKeys), std::end(atKeys), [](const AtKey& a) { return a.onset > 0; });
}

SynthHost::Level::AtKey SynthHost::Level::at(int key) const
{
    constexpr std::size_t n = std::size(kKeys);
    if (key <= kKeys[0])
        return atKeys[0];
    if (key >= kKeys[n - 1])
        return atKeys[n - 1];
    std::size_t i = 0;
    while (key > kKeys[i + 1])
        ++i;
    const double t = double(key - kKeys[i]) / double(kKeys[i + 1] - kKeys[i]);
    // Geometric means: decibels interpolate linearly; a silent end leaves the other.
    auto mix = [t](double a, double b) {
        if (a <= 0 || b <= 0)
            return a <= 0 ? b : a;
        return std::exp((1 - t) * std::log(a) + t * std::log(b));
    };
    const AtKey &a = atKeys[i], &b = atKeys[i + 1];
    return { mix(a.onset, b.onset), mix(a.held, b.held), (1 - t) * a.decayPerS + t * b.decayPerS,
        mix(a.releaseEnergy, b.releaseEnergy) };
}

SynthHost& SynthHost::instance()
{
    // Never destroyed: the engine's callback may still run during static destruction.
    static SynthHost* host = new SynthHost;
    static struct Joiner {
        ~Joiner() { host->abandon(); }
    } joiner;
    return *host;
}

SynthHost::SynthHost() = default;

SynthHost::~SynthHost()
{
    abandon();
    if (m_synth)
        delete_fluid_synth(m_synth);
    if (m_settings)
        delete_fluid_settings(m_settings);
}

void SynthHost::setSoundFontPath(std::string path)
{
    std::lock_guard lock(m_mutex);
    if (!m_started)
        m_userPath = std::move(path);
}

void SynthHost::startLoading()
{
    std::lock_guard lock(m_mutex);
    if (m_started || m_abandoned.load())
        return;
    m_started = true;
    m_thread = std::thread([this] { load(); });
}

bool SynthHost::loadingStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

void SynthHost::abandon()
{
    m_abandoned.store(true);
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        thread = std::move(m_thread);
    }
    if (thread.joinable())
        thread.join();
}

void SynthHost::load()
{
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, silentLog, nullptr);

    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    std::string loaded;
    int loads = 0;
    int sfontId = -1;
    if (settings) {
        // Only one thread calls the synth at a time, so its own mutex is not wanted.
        fluid_settings_setint(settings, "synth.threadsafe-api", 0);
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        // Only the presets a file selects are read, so a large SoundFont costs what is used.
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
        // Unit gain: the level is set after the synth, where the limiter sees it.
        fluid_settings_setnum(settings, "synth.gain", 1.0);
        synth = new_fluid_synth(settings);
    }
    if (synth) {
        fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
        if (loader) {
            fluid_sfloader_set_callbacks(loader, openFile, readFile, seekFile, tellFile, closeFile);
            fluid_synth_add_sfloader(synth, loader); // tried before the built-in one
        }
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
            if (m_abandoned.load() || !isRegularFile(path))
                continue;
            ++loads;
            t_abandoned = &m_abandoned;
            sfontId = fluid_synth_sfload(synth, path.c_str(), 1);
            t_abandoned = nullptr;
            if (sfontId != FLUID_FAILED) {
                loaded = path;
                break;
            }
        }
    }
    if (synth && loaded.empty()) {
        delete_fluid_synth(synth);
        synth = nullptr;
    }
    // An exit skips the steps after the read; each ends before the exit goes on.
    if (synth && !m_abandoned.load()) {
        // What a reset selects stays resident, so that the render side's resets never load.
        fluid_synth_pin_preset(synth, sfontId, 0, 0);
        fluid_synth_pin_preset(synth, sfontId, 128, 0);
        m_pinned = { { 0, 0 }, { 128, 0 } };
        // Most songs use these two; measured here, they cost a later click nothing. An open
        // that already waits measures what its song uses itself, rather than wait for both.
        for (const PresetId p : m_pinned) {
            if (m_abandoned.load() || m_wanted.load())
                break;
            m_levels[p] = measure(synth, sfontId, 44100, p);
        }
    }
    std::lock_guard lock(m_mutex);
    m_settings = settings;
    m_synth = synth;
    m_sfontId = sfontId;
    m_loadedPath = loaded;
    m_loads += loads;
    m_finished = true;
    m_done.notify_all();
}

fluid_synth_t* SynthHost::synth()
{
    startLoading();
    m_wanted.store(true);
    std::unique_lock lock(m_mutex);
    // Not started only when abandoned first: then there is nothing to wait for.
    m_done.wait(lock, [this] { return m_finished || !m_started; });
    return m_synth;
}

void SynthHost::setSampleRate(int rate)
{
    fluid_synth_t* s = synth();
    if (!s || rate == m_rate || rate <= 0)
        return;
        // Deprecated because it is no real-time operation; here no source renders meanwhile.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(s, float(rate));
#pragma GCC diagnostic pop
    m_rate = rate;
}

void SynthHost::usePresets(const std::set<PresetId>& presets)
{
    fluid_synth_t* s = synth();
    if (!s)
        return;
    quiet(s);
    std::set<PresetId> next = presets;
    next.insert({ 0, 0 });
    next.insert({ 128, 0 });
    // Pinned first, then released: a preset both files use is never read twice.
    for (const PresetId& p : next) {
        if (!m_pinned.count(p))
            fluid_synth_pin_preset(s, m_sfontId, p.bank, p.program);
    }
    for (const PresetId& p : m_pinned) {
        if (!next.count(p))
            fluid_synth_unpin_preset(s, m_sfontId, p.bank, p.program);
    }
    m_pinned = std::move(next);
}

SynthHost::Level SynthHost::presetLevel(PresetId preset)
{
    if (const auto it = m_levels.find(preset); it != m_levels.end())
        return it->second;
    fluid_synth_t* s = synth();
    if (!s)
        return {};
    return m_levels[preset] = measure(s, m_sfontId, m_rate, preset);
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

} // namespace midi
