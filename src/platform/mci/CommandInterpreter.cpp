/*
 * Executes one command, already split into words, against the registry of open devices and returns
 * a code with an optional reply. run() first strips the notify and wait flags, then looks up the
 * verb in a table and calls either a handler that reads the whole command or one that gets the
 * device named by the second word. Commands that finish at once mostly return through done(),
 * which posts the requested notice immediately. A successful play instead leaves its notice
 * pending in the device's registry entry, where a later poll, stop, seek, close or new play
 * settles it. The tokens are changed on the way, so an interpreter serves one command.
 */
#include "CommandInterpreter.h"

#include "DeviceRegistry.h"

namespace mci {

// Each row fills exactly one of the two pointers. run() tests onCommand first and otherwise calls
// onDevice without a null check.
const CommandInterpreter::Verb CommandInterpreter::kVerbs[] = {
    { "open", &CommandInterpreter::open, nullptr },
    { "close", &CommandInterpreter::close, nullptr },
    { "play", nullptr, &CommandInterpreter::play },
    { "stop", &CommandInterpreter::stopCommand, nullptr }, // "stop all" names no device
    { "pause", nullptr, &CommandInterpreter::pause },
    { "resume", nullptr, &CommandInterpreter::resume },
    { "seek", nullptr, &CommandInterpreter::seek },
    { "status", nullptr, &CommandInterpreter::status },
    { "set", nullptr, &CommandInterpreter::set },
};

CommandInterpreter::CommandInterpreter(std::vector<Token> tokens, QObject* callback)
    : m_tokens(std::move(tokens))
    , m_callback(callback)
    , m_registry(DeviceRegistry::instance())
{
}

Result CommandInterpreter::run()
{
    if (m_tokens.empty())
        return { Error::UnknownCommand, {} };
    // "notify" and "wait" may stand anywhere after the device name.
    for (std::size_t i = 2; i < m_tokens.size();) {
        // An alias spelled like a flag has to be quoted: alias "wait" survives this scan, while a
        // bare wait is removed from the command.
        if (isWord(m_tokens[i], "notify")) {
            m_notify = true;
            // The next word slides into slot i, so i must not advance here, or the second flag of
            // "notify wait" would be missed.
            m_tokens.erase(m_tokens.begin() + std::ptrdiff_t(i));
        } else if (isWord(m_tokens[i], "wait")) {
            m_wait = true;
            m_tokens.erase(m_tokens.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    // A quoted verb becomes an empty string, which matches no row and ends as UnknownCommand.
    const std::string word = m_tokens[0].quoted ? std::string() : lower(m_tokens[0].text);
    for (const Verb& verb : kVerbs) {
        if (verb.word != word)
            continue;
        // From here on the handlers may read m_tokens[1] without checking the size.
        if (m_tokens.size() < 2)
            return { Error::MissingParameter, {} };
        return verb.onCommand ? (this->*verb.onCommand)() : onNamedDevice(verb.onDevice);
    }
    return { Error::UnknownCommand, {} };
}

Result CommandInterpreter::onNamedDevice(Result (CommandInterpreter::*act)(OpenDevice&))
{
    OpenDevice* e = m_registry.find(m_tokens[1].text);
    if (!e)
        return { Error::UnknownDevice, {} };
    return (this->*act)(*e);
}

Result CommandInterpreter::done(Error code, std::string reply)
{
    // The notice mirrors the code, so a refused seek with notify posts Failure as well as
    // returning its error.
    if (m_notify)
        m_registry.post(m_callback, code == Error::Ok ? Notice::Successful : Notice::Failure);
    return { code, std::move(reply) };
}

Result CommandInterpreter::failPlay(Error code)
{
    // Only failures are reported at once; the notice of a play that starts has to wait for its
    // end.
    if (m_notify)
        m_registry.post(m_callback, Notice::Failure);
    return { code, {} };
}

bool CommandInterpreter::numberAfter(std::size_t& i, int32_t& value, Error& error)
{
    // On failure i and value stay as they were. In "play x from 500 to 900" i goes from 2 to 4 and
    // then to 6, the end of the list.
    if (i + 1 >= m_tokens.size()) {
        error = Error::MissingParameter;
        return false;
    }
    const auto n = number(m_tokens[i + 1]);
    if (!n) {
        error = Error::BadNumber;
        return false;
    }
    value = *n;
    i += 2;
    return true;
}

Result CommandInterpreter::open()
{
    const std::string element = m_tokens[1].text;
    std::string type, alias = element;
    for (std::size_t i = 2; i < m_tokens.size(); ++i) {
        if (isWord(m_tokens[i], "type") && i + 1 < m_tokens.size()) {
            type = lower(m_tokens[++i].text);
        } else if (isWord(m_tokens[i], "alias") && i + 1 < m_tokens.size()) {
            // Stepping over the value keeps it from being read as a keyword. A trailing "alias" or
            // "type" with no value falls through to BadKeyword.
            alias = m_tokens[++i].text;
        } else if (isWord(m_tokens[i], "shareable")) {
        } else {
            return { Error::BadKeyword, {} };
        }
    }
    if (type.empty())
        type = DeviceRegistry::typeOf(element);
    // An empty alias can come from a pair of quotes with nothing between them.
    if (alias.empty())
        return { Error::MissingParameter, {} };
    const std::string key = lower(alias);
    // "all" is reserved because close and stop read it as every device. The key is lower-cased, so
    // "Song" and "SONG" collide.
    if (key == "all" || m_registry.entries.count(key))
        return { Error::AliasInUse, {} };
    Error error = Error::Ok;
    std::unique_ptr<Device> device = DeviceRegistry::create(type, element, error);
    if (!device)
        return done(error);
    // The entry is created only once the device has opened, so a failed open leaves the alias
    // free.
    OpenDevice& e = m_registry.entries[key];
    e.element = element;
    e.type = type;
    e.device = std::move(device);
    return done();
}

Result CommandInterpreter::close()
{
    if (m_tokens.size() != 2)
        return { Error::BadKeyword, {} };
    if (isWord(m_tokens[1], "all")) {
        // Settle before clearing: the pending flag and the notice's target live in the entries.
        for (auto& [alias, e] : m_registry.entries)
            m_registry.settle(e, Notice::Aborted);
        m_registry.entries.clear();
        return done();
    }
    auto it = m_registry.entries.find(lower(m_tokens[1].text));
    if (it == m_registry.entries.end())
        return { Error::UnknownDevice, {} };
    m_registry.settle(it->second, Notice::Aborted);
    m_registry.entries.erase(it);
    return done();
}

Result CommandInterpreter::stopCommand()
{
    // Anything but a plain "stop all" is taken as a device name. "stop all now" therefore gives
    // UnknownDevice, as open() refuses that alias.
    if (!isWord(m_tokens[1], "all") || m_tokens.size() != 2)
        return onNamedDevice(&CommandInterpreter::stop);
    for (auto& [alias, e] : m_registry.entries) {
        e.device->stop();
        m_registry.settle(e, Notice::Aborted);
    }
    return done();
}

Result CommandInterpreter::play(OpenDevice& e)
{
    Device& d = *e.device;
    const int32_t length = d.lengthMs();
    // Without keywords the play runs from the current position to the end.
    int32_t from = d.positionMs(), to = length;
    bool hasFrom = false;
    for (std::size_t i = 2; i < m_tokens.size();) {
        Error error = Error::Ok;
        if (isWord(m_tokens[i], "from")) {
            if (!numberAfter(i, from, error))
                return failPlay(error);
            hasFrom = true;
        } else if (isWord(m_tokens[i], "to")) {
            if (!numberAfter(i, to, error))
                return failPlay(error);
        } else {
            return failPlay(Error::BadKeyword);
        }
    }
    if (m_wait)
        return failPlay(Error::Unsupported); // would hold the UI thread until the end
    // Checked before the running play's notice is settled, so a bad range leaves that play alone.
    // With a length of 1000, "from 900 to 500" is refused and "from 1000" passes as an empty
    // range.
    if (from > length || to > length || from > to)
        return failPlay(Error::OutOfRange);
    if (!hasFrom && d.mode() == Mode::Paused)
        from = d.positionMs();
    // The running play's notice: superseded by a new notice, else aborted.
    m_registry.settle(e, m_notify ? Notice::Superseded : Notice::Aborted);
    const Error code = d.play(from, to);
    if (code != Error::Ok)
        return failPlay(code);
    if (m_notify) {
        // Set only after the device accepted the play, and after settle() has sent the old notice
        // to its own target, which this overwrites.
        e.notifyPending = true;
        e.notifyTarget = m_callback;
    }
    m_registry.watch();
    return { Error::Ok, {} };
}

Result CommandInterpreter::stop(OpenDevice& e)
{
    if (m_tokens.size() != 2)
        return { Error::BadKeyword, {} };
    const Error code = e.device->stop();
    // The play's own notice ends as Aborted first; done() then posts the notice of the stop
    // command itself.
    m_registry.settle(e, Notice::Aborted);
    return done(code);
}

Result CommandInterpreter::pause(OpenDevice& e)
{
    if (m_tokens.size() != 2)
        return { Error::BadKeyword, {} };
    // The play's notice stays pending, since a paused play can still reach its end.
    return done(e.device->pause());
}

Result CommandInterpreter::resume(OpenDevice& e)
{
    if (m_tokens.size() != 2)
        return { Error::BadKeyword, {} };
    const Error code = e.device->resume();
    // poll() stops the timer when nothing is playing, for example during a pause, so a resumed
    // play has to start it again.
    if (code == Error::Ok && e.device->mode() == Mode::Playing)
        m_registry.watch();
    return done(code);
}

Result CommandInterpreter::seek(OpenDevice& e)
{
    if (m_tokens.size() != 4 || !isWord(m_tokens[2], "to"))
        return done(Error::MissingParameter);
    int32_t to = 0;
    if (isWord(m_tokens[3], "start")) {
        to = 0;
    } else if (isWord(m_tokens[3], "end")) {
        to = e.device->lengthMs();
    } else {
        const auto n = number(m_tokens[3]);
        if (!n)
            return done(Error::BadNumber);
        if (*n > e.device->lengthMs())
            return done(Error::OutOfRange);
        to = *n;
    }
    // Reached only with a valid target, so a refused seek does not disturb the running play.
    m_registry.settle(e, Notice::Aborted);
    // Seeking goes through stop(), so a playing device ends up stopped at the new position.
    return done(e.device->stop(to));
}

Result CommandInterpreter::status(OpenDevice& e)
{
    std::string item;
    // Joining the words with single spaces lets two-word items such as "time format" be compared
    // as one string.
    for (std::size_t i = 2; i < m_tokens.size(); ++i) {
        if (!item.empty())
            item += ' ';
        item += lower(m_tokens[i].text);
    }
    if (item == "length")
        return done(Error::Ok, std::to_string(e.device->lengthMs()));
    if (item == "position")
        return done(Error::Ok, std::to_string(e.device->positionMs()));
    if (item == "mode") {
        const Mode m = e.device->mode();
        return done(Error::Ok,
            m == Mode::Playing      ? "playing"
                : m == Mode::Paused ? "paused"
                                    : "stopped");
    }
    if (item == "ready")
        return done(Error::Ok, "true");
    if (item == "time format")
        return done(Error::Ok, "milliseconds");
    if (item == "device type")
        return done(Error::Ok, e.type);
    return done(item.empty() ? Error::MissingParameter : Error::BadKeyword);
}

Result CommandInterpreter::set(OpenDevice&)
{
    if (m_tokens.size() == 5 && isWord(m_tokens[2], "time") && isWord(m_tokens[3], "format")) {
        // Positions are in milliseconds throughout, so accepting this format needs no stored
        // state.
        if (isWord(m_tokens[4], "milliseconds") || isWord(m_tokens[4], "ms"))
            return done();
        return done(Error::Unsupported);
    }
    return done(m_tokens.size() <= 2 ? Error::MissingParameter : Error::Unsupported);
}

} // namespace mci
