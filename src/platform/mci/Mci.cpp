/*
 * Forms the entry points of the media layer: a command string is tokenized and run on the shared
 * registry, while SoundFont calls go to the shared synthesizer host. The testing functions reach
 * into the same shared objects, so their effects carry over to later commands.
 */
#include "platform/mci/Mci.h"

#include "CommandInterpreter.h"
#include "CommandReader.h"
#include "DeviceRegistry.h"
#include "platform/mci/MciTesting.h"
#include "platform/midi/SynthHost.h"
#include "platform/wavestream/WaveStream.h"

namespace mci {

NotifyEvent::NotifyEvent(Notice notice)
    : QEvent(type())
    , code(notice)
{
}

QEvent::Type NotifyEvent::type()
{
    // Registered once on first use, so all notice events share one type number.
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

Result sendString(const std::string& command, QObject* callback)
{
    // Ends that happened before this command are reported before it acts.
    DeviceRegistry::instance().poll();
    std::vector<Token> tokens;
    // A command that cannot be split posts no notice, even when it contains "notify"; the caller
    // sees only the returned error.
    if (const Error error = tokenize(command, tokens); error != Error::Ok)
        return { error, {} };
    return CommandInterpreter(std::move(tokens), callback).run();
}

void setSoundFontPath(std::string path)
{
    midi::SynthHost::instance().setSoundFontPath(std::move(path));
}

void preloadSoundFont() { midi::SynthHost::instance().startLoading(); }

namespace testing {

    void setManualRendering(bool on) { DeviceRegistry::instance().manual = on; }
    bool manualRendering() { return DeviceRegistry::instance().manual; }
    int soundFontLoads() { return midi::SynthHost::instance().loads(); }
    void pollNow() { DeviceRegistry::instance().poll(); }
    void waitForReaders() { wavestream::WaveStream::waitUntilAllBuffered(); }

} // namespace testing

} // namespace mci
