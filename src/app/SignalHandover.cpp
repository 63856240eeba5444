#include "app/SignalHandover.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array kSignals { SIGTERM, SIGINT, SIGHUP };

// Written only outside any handler (set-up, tear-down); the handler reads it.
volatile int s_writeEnd = -1;

void setDisposition(void (*handler)(int))
{
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The three block one another while the handler runs, so a second one waits for the
    // default action to be back and then takes it.
    for (int number : kSignals)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

// Async-signal-safe only: sigaction and write.
void onSignal(int number)
{
    const int savedErrno = errno;
    setDisposition(SIG_DFL);
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal the loop has still to read; nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(s_writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalHandover::SignalHandover(QObject* parent)
    : QObject(parent)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the signals keep their default action
    s_writeEnd = ends[1];
    m_notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalHandover::readPipe);
    setDisposition(onSignal);
}

SignalHandover::~SignalHandover()
{
    if (!m_notifier)
        return;
    setDisposition(SIG_DFL);
    const int readEnd = int(m_notifier->socket());
    delete m_notifier;
    ::close(readEnd);
    ::close(s_writeEnd);
    s_writeEnd = -1;
}

void SignalHandover::readPipe()
{
    unsigned char byte = 0;
    ssize_t got = 0;
    int first = 0;
    while ((got = ::read(int(m_notifier->socket()), &byte, 1)) == 1) {
        if (first == 0)
            first = byte;
    }
    if (first != 0)
        emit received(first);
}
