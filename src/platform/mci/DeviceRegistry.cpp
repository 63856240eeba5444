/*
 * Keeps the open devices by alias, picks the device class for a file and delivers completion
 * notices. A play that wants a notice marks its entry as pending; a timer started by watch() runs
 * poll(), which asks each device whether it has ended and settles the entry. settle() is the step
 * that clears the pending mark, so a notice goes out once.
 */
#include "DeviceRegistry.h"

#include "CommandReader.h"
#include "SequencerDevice.h"
#include "WaveAudio.h"

#include <QCoreApplication>
#include <QTimer>

namespace mci {

namespace {

    constexpr int kPollIntervalMs = 4; // how soon after a real end the notice is posted

} // namespace

DeviceRegistry& DeviceRegistry::instance()
{
    // Never destroyed: devices must not detach from an engine already gone at exit.
    static DeviceRegistry* registry = new DeviceRegistry;
    return *registry;
}

std::string DeviceRegistry::typeOf(const std::string& element)
{
    const std::size_t slash = element.rfind('/');
    const std::size_t dot = element.rfind('.');
    // A dot in a folder name is no extension: in "a.b/song" the dot at 1 lies before the slash at
    // 3.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    const std::string ext = lower(element.substr(dot));
    if (ext == ".mid" || ext == ".midi" || ext == ".rmi" || ext == ".kar")
        return "sequencer";
    // Every other sound the list may hold ("/ALL" with "/M") is decoded by libsndfile.
    static const char* const kDecoded[] = { ".wav", ".aif", ".aiff", ".aifc", ".flac", ".ogg",
        ".oga", ".opus", ".mp3", ".caf", ".w64", ".au", ".snd" };
    for (const char* decoded : kDecoded) {
        if (ext == decoded)
            return "waveaudio";
    }
    return {};
}

std::unique_ptr<Device> DeviceRegistry::create(
    const std::string& type, const std::string& element, Error& error)
{
    // Preset for a type that matches neither branch below.
    error = Error::UnknownDeviceType;
    if (type == "sequencer")
        return SequencerDevice::open(element, error);
    if (type == "waveaudio")
        return WaveAudioDevice::open(element, error);
    return nullptr;
}

OpenDevice* DeviceRegistry::find(const std::string& alias)
{
    auto it = entries.find(lower(alias));
    return it == entries.end() ? nullptr : &it->second;
}

void DeviceRegistry::post(QObject* target, Notice code)
{
    // The event is queued and Qt takes ownership of it, so the receiver's handler does not run
    // inside the command that posted it.
    if (target)
        QCoreApplication::postEvent(target, new NotifyEvent(code));
}

void DeviceRegistry::settle(OpenDevice& e, Notice code)
{
    if (!e.notifyPending)
        return;
    e.notifyPending = false;
    // notifyTarget is a QPointer, so it is null once the receiver has been deleted and post() then
    // does nothing.
    post(e.notifyTarget, code);
}

void DeviceRegistry::poll()
{
    bool anyPlaying = false;
    for (auto& [alias, e] : entries) {
        if (e.device->takeEnded())
            settle(e, Notice::Successful);
        anyPlaying = anyPlaying || e.device->mode() == Mode::Playing;
    }
    if (!anyPlaying && m_timer)
        m_timer->stop();
}

void DeviceRegistry::watch()
{
    // Without an application object there is no timer, and ends are noticed only when poll() is
    // called directly, as sendString() does.
    if (!QCoreApplication::instance())
        return;
    if (!m_timer) {
        m_timer = new QTimer;
        m_timer->setInterval(kPollIntervalMs);
        m_timer->setTimerType(Qt::PreciseTimer);
        // The lambda may keep this because the registry is never destroyed.
        QObject::connect(m_timer, &QTimer::timeout, [this] { poll(); });
    }
    if (!m_timer->isActive())
        m_timer->start();
}

} // namespace mci
