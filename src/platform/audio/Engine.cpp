#include "platform/audio/Engine.h"

#include "platform/audio/SampleConvert.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace audio {

namespace {

    constexpr int kRequestedRate = 44100;
    // The watcher looks at the callback's progress this often while the device runs.
    constexpr std::chrono::milliseconds kWatchTick { 500 };

    void callback(void* userdata, Uint8* stream, int len)
    {
        static_cast<Engine*>(userdata)->fill(stream, len > 0 ? std::size_t(len) : 0);
    }

} // namespace

Engine& Engine::instance()
{
    static Engine* const engine = new Engine;
    return *engine;
}

Engine::Engine() = default;

Engine::~Engine() { close(); }

void Engine::openAhead()
{
    std::lock_guard guard(m_control);
    if (m_tried || m_abandoned || m_opener.joinable())
        return;
    m_opener = std::thread([this] {
        openNow();
        SDL_TLSCleanup(); // SDL keeps its error text per thread, freed only on request
    });
}

void Engine::waitForOpenAhead()
{
    std::thread opener;
    {
        std::lock_guard guard(m_control);
        opener = std::move(m_opener);
    }
    if (opener.joinable())
        opener.join();
}

bool Engine::open()
{
    waitForOpenAhead();
    return openNow();
}

bool Engine::openNow()
{
    std::unique_lock lock(m_control);
    if (m_tried || m_abandoned)
        return m_open;
    m_tried = true;

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    if (!openDevice(true)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    m_writesFile = driver && std::strcmp(driver, "disk") == 0;
    m_open = true;
    m_stopWatching = false;
    // The device was opened to learn the format; the watcher closes it at once unless a
    // play came first, since a device running with nothing to play puts a period of
    // silence ahead of the first sound.
    m_watcher = std::thread([this, wakes = m_wakes] { watchIdle(wakes); });
    return true;
}

bool Engine::openDevice(bool first)
{
    SDL_AudioSpec want {};
    want.freq = first ? kRequestedRate : m_format.rate;
    want.format = first ? AUDIO_S16SYS : m_sdlFormat;
    want.channels = first ? 2 : Uint8(m_format.channels);
    want.samples = Uint16(std::clamp(m_askPeriod, 64, 8192));
    want.callback = callback;
    want.userdata = this;
    SDL_AudioSpec have {};
    const int changes
        = first ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE : 0;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
    if (device == 0 || !sampleFormatSupported(have.format) || have.channels == 0
        || have.freq <= 0) {
        if (device != 0)
            SDL_CloseAudioDevice(device);
        return false;
    }
    m_device = device;
    m_sdlFormat = have.format;
    m_format.rate = have.freq;
    m_format.bits = SDL_AUDIO_BITSIZE(have.format);
    m_format.channels = have.channels;
    m_format.isFloat = SDL_AUDIO_ISFLOAT(have.format);
    m_gotPeriod = have.samples;
    // SDL may hand the callback more than one period; fill() works through it in blocks.
    m_block.assign(std::size_t(std::max<Uint16>(have.samples, 64)) * 2, 0.0f);
    m_running = true;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void Engine::closeDevice(std::unique_lock<std::mutex>& lock)
{
    if (!m_running)
        return;
    // Paused, SDL never calls the callback for this device again, so a device opened by
    // wake() meanwhile is the only one that mixes. The close itself waits for the sound
    // server to take the device's last buffer, which can be a second or more: no one waits
    // on m_control for that.
    const SDL_AudioDeviceID device = m_device;
    SDL_PauseAudioDevice(device, 1);
    m_device = 0;
    m_running = false;
    ++m_closing;
    lock.unlock();
    SDL_CloseAudioDevice(device);
    lock.lock();
    --m_closing;
    m_watch.notify_all();
}

bool Engine::isOpen() const
{
    std::lock_guard guard(m_control);
    return m_open;
}

void Engine::close()
{
    waitForOpenAhead();
    std::unique_lock lock(m_control);
    if (m_abandoned)
        return;
    if (m_open) {
        m_stopWatching = true;
        m_watch.notify_all();
        std::thread watcher = std::move(m_watcher);
        lock.unlock();
        if (watcher.joinable())
            watcher.join();
        lock.lock();
        closeDevice(lock);
        m_watch.wait(lock, [this] { return m_closing == 0; });
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_open = false;
        m_format = DeviceFormat {};
    }
    m_tried = false;
}

void Engine::abandon()
{
    waitForOpenAhead();
    std::unique_lock lock(m_control);
    if (m_running)
        SDL_PauseAudioDevice(m_device, 1); // returns once a running callback has finished
    m_running = false;
    m_open = false;
    m_device = 0;
    m_tried = true;
    m_abandoned = true;
    m_stopWatching = true;
    m_watch.notify_all();
    // The watcher may be inside a suspended device's close, which waits on the sound server:
    // it ends with the process.
    if (m_watcher.joinable())
        m_watcher.detach();
}

DeviceFormat Engine::format() const
{
    std::lock_guard guard(m_control);
    return m_format;
}

bool Engine::wake()
{
    std::unique_lock lock(m_control);
    return resumeLocked(lock);
}

bool Engine::resumeLocked(std::unique_lock<std::mutex>& lock)
{
    ++m_wakes;
    if (!m_open || m_running)
        return true;
    // A play never waits for a suspended device's close, which can take a second at a sound
    // server, except with SDL's disk driver: two devices would write over each other in its
    // one file, and its close is quick.
    if (m_closing > 0 && m_writesFile) {
        m_watch.wait(lock, [this] { return m_closing == 0 || m_running; });
        if (m_running)
            return true;
    }
    if (!openDevice(false))
        return false;
    m_watch.notify_all();
    return true;
}

bool Engine::isRunning() const
{
    std::lock_guard guard(m_control);
    return m_running || m_closing > 0;
}

void Engine::setIdleTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard guard(m_control);
    m_idleTimeout = std::max(timeout, std::chrono::milliseconds(1));
    m_watch.notify_all();
}

std::chrono::milliseconds Engine::idleTimeout() const
{
    std::lock_guard guard(m_control);
    return m_idleTimeout;
}

void Engine::setPeriodFrames(int frames)
{
    std::lock_guard guard(m_control);
    m_askPeriod = frames;
}

int Engine::periodFrames() const
{
    std::lock_guard guard(m_control);
    return m_gotPeriod;
}

void Engine::watchIdle(uint64_t wakesAtOpen)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_control);
    uint64_t seenBusy = m_busyCallbacks.load(std::memory_order_relaxed);
    uint64_t seenWakes = wakesAtOpen;
    Clock::time_point lastBusy = Clock::now() - m_idleTimeout; // idle since the open
    while (!m_stopWatching) {
        if (!m_running) {
            m_watch.wait(lock, [this] { return m_stopWatching || m_running; });
            seenBusy = m_busyCallbacks.load(std::memory_order_relaxed);
            seenWakes = m_wakes;
            lastBusy = Clock::now();
            continue;
        }
        const uint64_t busy = m_busyCallbacks.load(std::memory_order_relaxed);
        const Clock::time_point now = Clock::now();
        if (busy != seenBusy || m_wakes != seenWakes) {
            seenBusy = busy;
            seenWakes = m_wakes;
            lastBusy = now;
        } else if (now - lastBusy >= m_idleTimeout) {
            closeDevice(lock);
            continue;
        }
        m_watch.wait_for(
            lock, std::clamp(m_idleTimeout / 2, std::chrono::milliseconds(1), kWatchTick));
    }
}

void Engine::attach(Source* source)
{
    if (!source)
        return;
    std::lock_guard guard(m_control);
    if (std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end())
        return;
    std::vector<Source*> next = m_sources; // allocates here, outside the device lock
    next.push_back(source);
    swapSources(next);
}

void Engine::detach(Source* source)
{
    std::lock_guard guard(m_control);
    auto it = std::find(m_sources.begin(), m_sources.end(), source);
    if (it == m_sources.end())
        return;
    std::vector<Source*> next = m_sources;
    next.erase(next.begin() + (it - m_sources.begin()));
    swapSources(next);
}

void Engine::swapSources(std::vector<Source*>& next)
{
    // The old list goes back in `next` and is freed by the caller after the lock is released.
    if (m_running) {
        SDL_LockAudioDevice(m_device);
        m_sources.swap(next);
        SDL_UnlockAudioDevice(m_device);
    } else {
        m_sources.swap(next);
    }
}

bool Engine::render(std::span<float> out, int deviceRate) noexcept
{
    std::fill(out.begin(), out.end(), 0.0f);
    const std::size_t frames = out.size() / 2;
    if (frames == 0)
        return false;
    bool busy = false;
    for (Source* source : m_sources) {
        source->mix(out.data(), frames, deviceRate);
        busy = source->busy() || busy;
    }
    return busy;
}

void Engine::fill(uint8_t* stream, std::size_t bytes) noexcept
{
    const int channels = m_format.channels;
    const std::size_t frameBytes = std::size_t(channels) * std::size_t(m_format.bits / 8);
    const std::size_t blockFrames = m_block.size() / 2;
    std::size_t frames = bytes / frameBytes;
    bool busy = false;
    while (frames > 0) {
        const std::size_t n = std::min(frames, blockFrames);
        std::span<float> block(m_block.data(), n * 2);
        busy = render(block, m_format.rate) || busy;
        stream = convertStereo(block.data(), n, channels, m_sdlFormat, stream);
        frames -= n;
    }
    if (busy)
        m_busyCallbacks.fetch_add(1, std::memory_order_relaxed);
    // A trailing partial frame, should SDL ever ask for one, stays silent.
    const std::size_t rest = bytes % frameBytes;
    if (rest)
        std::memset(stream, SDL_AUDIO_ISSIGNED(m_sdlFormat) ? 0 : 0x80, rest);
}

} // namespace audio
