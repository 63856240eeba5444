#pragma once
// The open elements of the media layer, by alias, and the delivery of their
// completion notices. UI thread only.

#include "Device.h"
#include "platform/mci/Mci.h"

#include <QPointer>

#include <map>
#include <memory>
#include <string>

class QTimer;

namespace mci {

struct OpenDevice {
    std::string element; // as given to "open"
    std::string type; // "sequencer" or "waveaudio"
    std::unique_ptr<Device> device;
    QPointer<QObject> notifyTarget; // of the running play's notice
    bool notifyPending = false;
};

class DeviceRegistry {
public:
    static DeviceRegistry& instance();

    // The device type an element's extension chooses; empty when none does.
    static std::string typeOf(const std::string& element);
    // Opens `element` as a device of `type`; nothing (and why in `error`) on failure.
    static std::unique_ptr<Device> create(
        const std::string& type, const std::string& element, Error& error);

    // The device known by `alias` (any case), or null.
    OpenDevice* find(const std::string& alias);

    std::map<std::string, OpenDevice> entries; // by lower-cased alias
    bool manual = false; // devices leave rendering to the caller (tests and benchmarks)

    void post(QObject* target, Notice code);
    // A pending notice ends with `code`; nothing when none is pending.
    void settle(OpenDevice& e, Notice code);
    // Posts the notices of plays that have ended; stops watching when nothing plays.
    void poll();
    // Polls every few milliseconds while something plays.
    void watch();

private:
    DeviceRegistry() = default;

    QTimer* m_timer = nullptr;
};

} // namespace mci
