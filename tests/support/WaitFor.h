#pragma once
// Waiting for a condition that events bring about (a load on its own thread ending), with a
// deadline instead of a fixed sleep.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace testsupport {

// Runs events until `done()` holds or `ms` have passed; whether it held.
template <typename Condition> bool waitFor(Condition done, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace testsupport
