/*
 * Keeps at most one sound in an engine buffer and passes playback commands on to it. A sound
 * arrives by one of two routes: fillSoundBuffer creates, locks, fills and unlocks the buffer
 * itself, while a SoundFill is filled by its holder and handed over by adoptSoundBuffer. Volume,
 * pan, rate and position calls do nothing while no buffer is held, and their values are not
 * remembered here for the next sound.
 */
#include "wave/SoundOutput.h"

#include "platform/audio/Engine.h"
#include "platform/audio/StaticBuffer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

SoundOutput::SoundOutput(bool mediaLayerOnly)
    : m_mediaLayerOnly(mediaLayerOnly)
{
}

SoundOutput::~SoundOutput() { dropSoundBuffer(); }

void SoundOutput::openSoundDevice()
{
    if (m_soundDeviceOpen)
        return;
    // Set before the engine is tried: after a throw, another call returns at once, while
    // closeSoundDevice still does its whole teardown.
    m_soundDeviceOpen = true;
    if (m_mediaLayerOnly)
        return;
    // The engine asks for 44100 Hz 16-bit stereo and keeps what the device really runs at.
    if (!audio::Engine::instance().open())
        throw std::runtime_error(kErrCreateDevice);
}

void SoundOutput::closeSoundDevice()
{
    if (!m_soundDeviceOpen)
        return;
    m_soundDeviceOpen = false;
    // The buffer goes before the engine closes, because a played buffer stays attached to the
    // engine until it is destroyed.
    dropSoundBuffer();
    if (!m_mediaLayerOnly)
        audio::Engine::instance().close();
}

namespace {

audio::WaveFormat engineFormatOf(const WaveFormatRecord& format)
{
    audio::WaveFormat engineFormat;
    engineFormat.formatTag = format.wFormatTag;
    engineFormat.channels = format.nChannels;
    engineFormat.rate = format.nSamplesPerSec;
    engineFormat.blockAlign = format.nBlockAlign;
    engineFormat.bitsPerSample = format.wBitsPerSample;
    return engineFormat;
}

} // namespace

SoundFill::SoundFill(const WaveFormatRecord& format, uint32_t size)
    : m_size(size)
{
    const audio::WaveFormat engineFormat = engineFormatOf(format);
    m_buffer = audio::StaticBuffer::create(engineFormat, size);
    if (!m_buffer)
        throw std::runtime_error(SoundOutput::kErrCreateBuffer);
    audio::StaticBuffer::Regions regions;
    // The whole buffer from its start is one region.
    if (!m_buffer->lock(0, size, regions) || regions.firstSize != size)
        throw std::runtime_error(SoundOutput::kErrLock);
    // A non-null m_bytes means the buffer is still locked; the moves, finish and the destructor
    // rely on this to unlock it once.
    m_bytes = static_cast<uint8_t*>(regions.first);
}

SoundFill::~SoundFill()
{
    // Reached with m_bytes set when a load is given up before finish. The result is ignored, since
    // a destructor must not throw.
    if (m_buffer && m_bytes)
        m_buffer->unlock({ m_bytes, m_size, nullptr, 0 });
}

SoundFill::SoundFill(SoundFill&& other) noexcept
    : m_buffer(std::move(other.m_buffer))
    , m_bytes(std::exchange(other.m_bytes, nullptr))
    , m_size(other.m_size)
{
}

SoundFill& SoundFill::operator=(SoundFill&& other) noexcept
{
    // Without this test a self-move would unlock the buffer yet keep m_bytes, marking it as
    // locked.
    if (this != &other) {
        if (m_buffer && m_bytes)
            m_buffer->unlock({ m_bytes, m_size, nullptr, 0 });
        m_buffer = std::move(other.m_buffer);
        m_bytes = std::exchange(other.m_bytes, nullptr);
        m_size = other.m_size;
    }
    return *this;
}

void SoundFill::finish()
{
    if (!m_bytes)
        return;
    const audio::StaticBuffer::Regions regions { m_bytes, m_size, nullptr, 0 };
    // Cleared before the unlock, so that if the throw below happens the destructor doesn't unlock
    // a second time.
    m_bytes = nullptr;
    if (!m_buffer->unlock(regions))
        throw std::runtime_error(SoundOutput::kErrUnlock);
}

void SoundOutput::adoptSoundBuffer(SoundFill&& fill)
{
    // Does nothing if the fill is already finished. If it throws, the current sound stays in
    // place.
    fill.finish();
    m_soundBuffer = std::move(fill.m_buffer);
}

void SoundOutput::leaveDeviceToExit() { audio::Engine::instance().abandon(); }

void SoundOutput::openSoundDeviceAhead() { audio::Engine::instance().openAhead(); }

bool SoundOutput::fillSoundBuffer(const WaveFormatRecord& format, const SoundReader& read,
    uint32_t size, uint32_t dataOffset, const std::function<void(int32_t)>& progress)
{
    // The previous sound is gone whatever the outcome. A failed read returns false; engine
    // failures throw.
    dropSoundBuffer();
    const audio::WaveFormat engineFormat = engineFormatOf(format);
    std::unique_ptr<audio::StaticBuffer> buffer = audio::StaticBuffer::create(engineFormat, size);
    if (!buffer)
        throw std::runtime_error(kErrCreateBuffer);
    m_soundBuffer = std::move(buffer);

    audio::StaticBuffer::Regions regions;
    if (!m_soundBuffer->lock(0, size, regions))
        throw std::runtime_error(kErrLock);
    auto* target = static_cast<uint8_t*>(regions.first);
    for (std::size_t copied = 0; copied < regions.firstSize;) {
        const std::size_t block = std::min<std::size_t>(kFillBlock, regions.firstSize - copied);
        // Read offsets count from the start of the sound data, but progress counts from the start
        // of the file: with dataOffset 44, 1000 copied bytes are reported as 1044.
        if (!read(uint32_t(copied), target + copied, uint32_t(block))) {
            m_soundBuffer->unlock(regions);
            dropSoundBuffer();
            return false;
        }
        copied += block;
        if (progress)
            progress(int32_t(dataOffset + copied));
    }
    if (!m_soundBuffer->unlock(regions))
        throw std::runtime_error(kErrUnlock);
    return true;
}

// The buffer attaches itself to the engine when played and detaches when destroyed.
void SoundOutput::dropSoundBuffer() { m_soundBuffer.reset(); }

void SoundOutput::applyVolume(int32_t millibels)
{
    if (m_soundBuffer)
        m_soundBuffer->setVolume(millibels);
}

void SoundOutput::applyPan(int32_t pan)
{
    if (m_soundBuffer)
        m_soundBuffer->setPan(pan);
}

void SoundOutput::applyRate(int32_t hz)
{
    if (m_soundBuffer)
        m_soundBuffer->setRate(hz);
}

void SoundOutput::playFromHere(bool looping)
{
    if (m_soundBuffer)
        m_soundBuffer->play(looping);
}

void SoundOutput::playFromStart(bool looping)
{
    if (!m_soundBuffer)
        return;
    // Rewinds first, and unlike playFromHere reports a failed start.
    m_soundBuffer->setPosition(0);
    if (!m_soundBuffer->play(looping))
        throw std::runtime_error(kErrPlay);
}

void SoundOutput::stopSound()
{
    if (!m_soundBuffer)
        return;
    m_soundBuffer->stop();
    // Stopping also rewinds, so a following playFromHere begins at the start.
    m_soundBuffer->setPosition(0);
}

uint32_t SoundOutput::getSoundPosition() const
{
    return m_soundBuffer ? uint32_t(m_soundBuffer->position()) : 0;
}

void SoundOutput::setSoundPosition(uint32_t offset)
{
    if (m_soundBuffer)
        m_soundBuffer->setPosition(offset);
}

bool SoundOutput::isPlaying() const { return m_soundBuffer && m_soundBuffer->isPlaying(); }

std::optional<WaveFormatRecord> SoundOutput::getDeviceFormat() const
{
    const audio::Engine& engine = audio::Engine::instance();
    if (!engine.isOpen())
        return std::nullopt;
    const audio::DeviceFormat device = engine.format();
    WaveFormatRecord f;
    f.wFormatTag = uint16_t(device.isFloat ? WaveFormatTag::IeeeFloat : WaveFormatTag::Pcm);
    f.nChannels = uint16_t(device.channels);
    f.nSamplesPerSec = uint32_t(device.rate);
    f.wBitsPerSample = uint16_t(device.bits);
    // Bytes per frame: 2 channels of 32 bits give 8, which at 48000 Hz makes 384000 bytes per
    // second.
    f.nBlockAlign = uint16_t(device.channels * device.bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}
