#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, systemd, Ctrl+C, a closed terminal) handed over to
// the event loop, so the program can close the way the user closes it.

#include <QObject>

class QSocketNotifier;

// While one exists, the first of the three signals is written to a pipe by a handler that
// does nothing else, and `received` fires from the event loop. From that signal on, the three
// take their default action again: a second one ends the program at once, whatever the first
// one's close is doing. One per process.
class SignalHandover : public QObject {
    Q_OBJECT
public:
    explicit SignalHandover(QObject* parent = nullptr);
    ~SignalHandover() override; // the default actions come back

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
