#pragma once
// Carries out one command string, already split into words, on the device registry.

#include "CommandReader.h"
#include "platform/mci/Mci.h"

#include <string_view>
#include <vector>

class QObject;

namespace mci {

class DeviceRegistry;
struct OpenDevice;

class CommandInterpreter {
public:
    CommandInterpreter(std::vector<Token> tokens, QObject* callback);

    Result run();

private:
    // A verb either reads the whole command itself (it may open a device or name "all"), or
    // acts on the open device named by its second word.
    struct Verb {
        std::string_view word;
        Result (CommandInterpreter::*onCommand)();
        Result (CommandInterpreter::*onDevice)(OpenDevice&);
    };
    static const Verb kVerbs[];

    Result onNamedDevice(Result (CommandInterpreter::*act)(OpenDevice&));
    // Success of a command other than a play: its notice, when asked for, comes at once.
    Result done(Error code = Error::Ok, std::string reply = {});
    Result failPlay(Error code);
    // Reads the number after the keyword at `i` and steps past both.
    bool numberAfter(std::size_t& i, int32_t& value, Error& error);

    Result open();
    Result close();
    Result stopCommand();
    Result play(OpenDevice& e);
    Result stop(OpenDevice& e);
    Result pause(OpenDevice& e);
    Result resume(OpenDevice& e);
    Result seek(OpenDevice& e);
    Result status(OpenDevice& e);
    Result set(OpenDevice& e);

    std::vector<Token> m_tokens;
    QObject* m_callback;
    DeviceRegistry& m_registry;
    bool m_notify = false;
    bool m_wait = false;
};

} // namespace mci
