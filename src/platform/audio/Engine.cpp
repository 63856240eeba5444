#include "platform/audio/Engine.h"

#include "platform/audio/SampleConvert.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace audio {

namespace {

    constexpr int kRequestedRate = 44100;
    constexpr Uint16 kRequestedSamples = 512; // frames per device period

    void callback(void* userdata, Uint8* stream, int len)
    {
        static_cast<Engine*>(userdata)->fill(stream, len > 0 ? std::size_t(len) : 0);
    }

} // namespace

Engine& Engine::instance()
{
    static Engine engine;
    return engine;
}

Engine::Engine() = default;

Engine::~Engine() { close(); }

bool Engine::open()
{
    std::lock_guard guard(m_control);
    if (m_tried)
        return m_open;
    m_tried = true;

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;

    SDL_AudioSpec want {};
    want.freq = kRequestedRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kRequestedSamples;
    want.callback = callback;
    want.userdata = this;
    SDL_AudioSpec have {};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE);
    if (device == 0 || !sampleFormatSupported(have.format) || have.channels == 0
        || have.freq <= 0) {
        if (device != 0)
            SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }

    m_device = device;
    m_sdlFormat = have.format;
    m_format.rate = have.freq;
    m_format.bits = SDL_AUDIO_BITSIZE(have.format);
    m_format.channels = have.channels;
    m_format.isFloat = SDL_AUDIO_ISFLOAT(have.format);
    // SDL may hand the callback more than one period; fill() works through it in blocks.
    m_block.assign(std::size_t(std::max<Uint16>(have.samples, 64)) * 2, 0.0f);
    m_open = true;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

bool Engine::isOpen() const
{
    std::lock_guard guard(m_control);
    return m_open;
}

void Engine::close()
{
    std::lock_guard guard(m_control);
    if (m_open) {
        SDL_CloseAudioDevice(m_device); // waits for a running callback to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_device = 0;
        m_open = false;
        m_format = DeviceFormat {};
    }
    m_tried = false;
}

void Engine::abandon()
{
    std::lock_guard guard(m_control);
    if (m_open)
        SDL_PauseAudioDevice(m_device, 1); // returns once a running callback has finished
    m_open = false;
    m_device = 0;
    m_tried = true;
}

DeviceFormat Engine::format() const
{
    std::lock_guard guard(m_control);
    return m_format;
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
    if (m_open) {
        SDL_LockAudioDevice(m_device);
        m_sources.swap(next);
        SDL_UnlockAudioDevice(m_device);
    } else {
        m_sources.swap(next);
    }
}

void Engine::render(std::span<float> out, int deviceRate) noexcept
{
    std::fill(out.begin(), out.end(), 0.0f);
    const std::size_t frames = out.size() / 2;
    if (frames == 0)
        return;
    for (Source* source : m_sources)
        source->mix(out.data(), frames, deviceRate);
}

void Engine::fill(uint8_t* stream, std::size_t bytes) noexcept
{
    const int channels = m_format.channels;
    const std::size_t frameBytes = std::size_t(channels) * std::size_t(m_format.bits / 8);
    const std::size_t blockFrames = m_block.size() / 2;
    std::size_t frames = bytes / frameBytes;
    while (frames > 0) {
        const std::size_t n = std::min(frames, blockFrames);
        std::span<float> block(m_block.data(), n * 2);
        render(block, m_format.rate);
        stream = convertStereo(block.data(), n, channels, m_sdlFormat, stream);
        frames -= n;
    }
    // A trailing partial frame, should SDL ever ask for one, stays silent.
    const std::size_t rest = bytes % frameBytes;
    if (rest)
        std::memset(stream, SDL_AUDIO_ISSIGNED(m_sdlFormat) ? 0 : 0x80, rest);
}

} // namespace audio
