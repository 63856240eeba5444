#include "platform/mci/Mci.h"

#include "Device.h"
#include "Sequencer.h"
#include "WaveAudio.h"
#include "platform/mci/MciTesting.h"
#include "platform/mci/SynthHost.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mci {

namespace {

    constexpr int kPollIntervalMs = 4; // how soon after a real end the notice is posted

    struct Token {
        std::string text;
        bool quoted = false;
    };

    std::string lower(std::string s)
    {
        std::transform(s.begin(), s.end(), s.begin(),
            [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
        return s;
    }

    bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Splits at blanks; "..." is one token taken literally. A quote inside a word, an unclosed
    // quote or a closing quote followed by anything but a blank is an error.
    Error tokenize(const std::string& command, std::vector<Token>& tokens)
    {
        std::size_t i = 0;
        while (i < command.size()) {
            if (isBlank(command[i])) {
                ++i;
                continue;
            }
            Token t;
            if (command[i] == '"') {
                const std::size_t close = command.find('"', i + 1);
                if (close == std::string::npos)
                    return Error::NoClosingQuote;
                t.text = command.substr(i + 1, close - i - 1);
                t.quoted = true;
                i = close + 1;
                if (i < command.size() && !isBlank(command[i]))
                    return Error::ExtraCharacters;
            } else {
                const std::size_t start = i;
                while (i < command.size() && !isBlank(command[i])) {
                    if (command[i] == '"')
                        return Error::ExtraCharacters;
                    ++i;
                }
                t.text = command.substr(start, i - start);
            }
            tokens.push_back(std::move(t));
        }
        return Error::Ok;
    }

    bool isWord(const Token& t, const char* word) { return !t.quoted && lower(t.text) == word; }

    std::optional<int32_t> number(const Token& t)
    {
        int32_t value = 0;
        const char* end = t.text.data() + t.text.size();
        if (t.text.empty() || t.text[0] == '-' || t.text[0] == '+')
            return std::nullopt;
        const auto [p, ec] = std::from_chars(t.text.data(), end, value);
        if (ec != std::errc() || p != end)
            return std::nullopt;
        return value;
    }

    struct Entry {
        std::string element;
        std::string type;
        std::unique_ptr<Device> device;
        QPointer<QObject> notifyTarget;
        bool notifyPending = false;
    };

    class Registry {
    public:
        static Registry& instance()
        {
            // Never destroyed: devices must not detach from an engine already gone at exit.
            static Registry* registry = new Registry;
            return *registry;
        }

        std::map<std::string, Entry> entries; // by lower-cased alias
        bool manual = false;

        void post(QObject* target, Notice code)
        {
            if (target)
                QCoreApplication::postEvent(target, new NotifyEvent(code));
        }

        // A pending notice ends with `code`; nothing when none is pending.
        void settle(Entry& e, Notice code)
        {
            if (!e.notifyPending)
                return;
            e.notifyPending = false;
            post(e.notifyTarget, code);
        }

        void poll()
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

        void watch()
        {
            if (!QCoreApplication::instance())
                return;
            if (!m_timer) {
                m_timer = new QTimer;
                m_timer->setInterval(kPollIntervalMs);
                m_timer->setTimerType(Qt::PreciseTimer);
                QObject::connect(m_timer, &QTimer::timeout, [this] { poll(); });
            }
            if (!m_timer->isActive())
                m_timer->start();
        }

    private:
        QTimer* m_timer = nullptr;
    };

    std::string deviceTypeOf(const std::string& element)
    {
        const std::size_t slash = element.rfind('/');
        const std::size_t dot = element.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return {};
        const std::string ext = lower(element.substr(dot));
        if (ext == ".mid" || ext == ".midi" || ext == ".rmi")
            return "sequencer";
        if (ext == ".wav")
            return "waveaudio";
        return {};
    }

    class Interpreter {
    public:
        Interpreter(std::vector<Token> tokens, QObject* callback)
            : m_tokens(std::move(tokens))
            , m_callback(callback)
            , m_registry(Registry::instance())
        {
        }

        Result run()
        {
            if (m_tokens.empty())
                return { Error::UnknownCommand, {} };
            // "notify" and "wait" may stand anywhere after the device name.
            for (std::size_t i = 2; i < m_tokens.size();) {
                if (isWord(m_tokens[i], "notify")) {
                    m_notify = true;
                    m_tokens.erase(m_tokens.begin() + std::ptrdiff_t(i));
                } else if (isWord(m_tokens[i], "wait")) {
                    m_wait = true;
                    m_tokens.erase(m_tokens.begin() + std::ptrdiff_t(i));
                } else {
                    ++i;
                }
            }
            const std::string verb = m_tokens[0].quoted ? std::string() : lower(m_tokens[0].text);
            if (verb == "open")
                return open();
            static const char* const kVerbs[]
                = { "close", "play", "stop", "pause", "resume", "seek", "status", "set" };
            if (std::none_of(
                    std::begin(kVerbs), std::end(kVerbs), [&](const char* v) { return verb == v; }))
                return { Error::UnknownCommand, {} };
            if (m_tokens.size() < 2)
                return { Error::MissingParameter, {} };
            if (verb == "close")
                return close();
            if (verb == "stop" && isWord(m_tokens[1], "all") && m_tokens.size() == 2) {
                for (auto& [alias, e] : m_registry.entries) {
                    e.device->stop();
                    m_registry.settle(e, Notice::Aborted);
                }
                return done();
            }
            Entry* e = find(m_tokens[1]);
            if (!e)
                return { Error::UnknownDevice, {} };
            if (verb == "play")
                return play(*e);
            if (verb == "stop" || verb == "pause" || verb == "resume") {
                if (m_tokens.size() != 2)
                    return { Error::BadKeyword, {} };
                Error code = Error::Ok;
                if (verb == "stop") {
                    code = e->device->stop();
                    m_registry.settle(*e, Notice::Aborted);
                } else if (verb == "pause") {
                    code = e->device->pause();
                } else {
                    code = e->device->resume();
                    if (code == Error::Ok && e->device->mode() == Mode::Playing)
                        m_registry.watch();
                }
                return done(code);
            }
            if (verb == "seek")
                return seek(*e);
            if (verb == "status")
                return status(*e);
            if (verb == "set")
                return set();
            return { Error::UnknownCommand, {} };
        }

    private:
        // Success of a command other than a play: its notice, when asked for, comes at once.
        Result done(Error code = Error::Ok, std::string reply = {})
        {
            if (m_notify)
                m_registry.post(
                    m_callback, code == Error::Ok ? Notice::Successful : Notice::Failure);
            return { code, std::move(reply) };
        }

        Entry* find(const Token& name)
        {
            auto it = m_registry.entries.find(lower(name.text));
            return it == m_registry.entries.end() ? nullptr : &it->second;
        }

        Result open()
        {
            if (m_tokens.size() < 2)
                return { Error::MissingParameter, {} };
            const std::string element = m_tokens[1].text;
            std::string type, alias = element;
            for (std::size_t i = 2; i < m_tokens.size(); ++i) {
                if (isWord(m_tokens[i], "type") && i + 1 < m_tokens.size()) {
                    type = lower(m_tokens[++i].text);
                } else if (isWord(m_tokens[i], "alias") && i + 1 < m_tokens.size()) {
                    alias = m_tokens[++i].text;
                } else if (isWord(m_tokens[i], "shareable")) {
                } else {
                    return { Error::BadKeyword, {} };
                }
            }
            if (type.empty())
                type = deviceTypeOf(element);
            if (alias.empty())
                return { Error::MissingParameter, {} };
            const std::string key = lower(alias);
            if (key == "all" || m_registry.entries.count(key))
                return { Error::AliasInUse, {} };
            Error error = Error::UnknownDeviceType;
            std::unique_ptr<Device> device;
            if (type == "sequencer")
                device = SequencerDevice::open(element, error);
            else if (type == "waveaudio")
                device = WaveAudioDevice::open(element, error);
            if (!device)
                return done(error);
            Entry& e = m_registry.entries[key];
            e.element = element;
            e.type = type;
            e.device = std::move(device);
            return done();
        }

        Result close()
        {
            if (m_tokens.size() != 2)
                return { Error::BadKeyword, {} };
            if (isWord(m_tokens[1], "all")) {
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

        // Reads "<word> <number>" pairs from position 2 on.
        bool numberAfter(std::size_t& i, int32_t& value, Error& error)
        {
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

        Result play(Entry& e)
        {
            Device& d = *e.device;
            const int32_t length = d.lengthMs();
            int32_t from = d.positionMs(), to = length;
            bool hasFrom = false;
            for (std::size_t i = 2; i < m_tokens.size();) {
                Error error = Error::Ok;
                if (isWord(m_tokens[i], "from")) {
                    if (!numberAfter(i, from, error))
                        return failPlay(e, error);
                    hasFrom = true;
                } else if (isWord(m_tokens[i], "to")) {
                    if (!numberAfter(i, to, error))
                        return failPlay(e, error);
                } else {
                    return failPlay(e, Error::BadKeyword);
                }
            }
            if (m_wait)
                return failPlay(e, Error::Unsupported); // would hold the UI thread until the end
            if (from > length || to > length || from > to)
                return failPlay(e, Error::OutOfRange);
            if (!hasFrom && d.mode() == Mode::Paused)
                from = d.positionMs();
            // The running play's notice: superseded by a new notice, else aborted.
            m_registry.settle(e, m_notify ? Notice::Superseded : Notice::Aborted);
            const Error code = d.play(from, to);
            if (code != Error::Ok)
                return failPlay(e, code);
            if (m_notify) {
                e.notifyPending = true;
                e.notifyTarget = m_callback;
            }
            m_registry.watch();
            return { Error::Ok, {} };
        }

        Result failPlay(Entry&, Error code)
        {
            if (m_notify)
                m_registry.post(m_callback, Notice::Failure);
            return { code, {} };
        }

        Result seek(Entry& e)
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
            m_registry.settle(e, Notice::Aborted);
            return done(e.device->stop(to));
        }

        Result status(Entry& e)
        {
            std::string item;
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

        Result set()
        {
            if (m_tokens.size() == 5 && isWord(m_tokens[2], "time")
                && isWord(m_tokens[3], "format")) {
                if (isWord(m_tokens[4], "milliseconds") || isWord(m_tokens[4], "ms"))
                    return done();
                return done(Error::Unsupported);
            }
            return done(m_tokens.size() <= 2 ? Error::MissingParameter : Error::Unsupported);
        }

        std::vector<Token> m_tokens;
        QObject* m_callback;
        Registry& m_registry;
        bool m_notify = false;
        bool m_wait = false;
    };

} // namespace

NotifyEvent::NotifyEvent(Notice notice)
    : QEvent(type())
    , code(notice)
{
}

QEvent::Type NotifyEvent::type()
{
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

Result sendString(const std::string& command, QObject* callback)
{
    // Ends that happened before this command are reported before it acts.
    Registry::instance().poll();
    std::vector<Token> tokens;
    if (const Error error = tokenize(command, tokens); error != Error::Ok)
        return { error, {} };
    return Interpreter(std::move(tokens), callback).run();
}

void setSoundFontPath(std::string path) { SynthHost::instance().setSoundFontPath(std::move(path)); }

void preloadSoundFont() { SynthHost::instance().startLoading(); }

namespace testing {

    void setManualRendering(bool on) { Registry::instance().manual = on; }
    bool manualRendering() { return Registry::instance().manual; }
    int soundFontLoads() { return SynthHost::instance().loads(); }
    void pollNow() { Registry::instance().poll(); }

} // namespace testing

} // namespace mci
