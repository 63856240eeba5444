// The program as a session manager, systemd or a terminal ends it: SIGTERM, SIGINT and SIGHUP
// close the window as Esc does, so the settings are written and the exit is clean; a second
// signal while the close is held up ends the program at once.

#include "support/TempDir.h"
#include "support/WavWriter.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>
#include <optional>

namespace {

// Whether the process has a handler of its own for `number` (its SigCgt mask), or nullopt
// once it has gone.
std::optional<bool> catches(qint64 pid, int number)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (number - 1)) & 1;
    }
    return std::nullopt;
}

// Waits until the process catches `number` or, with `caught` false, no longer does.
bool waitForCatching(qint64 pid, int number, bool caught)
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (catches(pid, number) == caught)
            return true;
        QThread::msleep(5);
    }
    return false;
}

} // namespace

class TestSignals : public QObject {
    Q_OBJECT
    testsupport::TempDir m_dir { "sonavo-signals" };
    std::string m_sound = m_dir / "tone.wav";

    // The program on the sound file, which it lists and starts to play.
    void start(QProcess& program, const QString& configFolder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SONAVO_BINARY), { QString::fromStdString(m_sound) });
        QVERIFY(program.waitForStarted());
        QVERIFY2(waitForCatching(program.processId(), SIGTERM, true), "no handler came up");
    }

private slots:
    void initTestCase()
    {
        testsupport::writeFile(
            m_sound, testsupport::pcmFile(2, 44100, 16, testsupport::sine16(44100, 2, 44100, 440)));
    }

    void closesAsEscDoes_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void closesAsEscDoes()
    {
        QFETCH(int, number);
        const QString config = QString::fromStdString(m_dir / ("config-" + std::to_string(number)));
        const QString ini = config + QStringLiteral("/Sonavo.ini");
        QProcess program;
        start(program, config);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFile::exists(ini)); // written at the close, not before
        QCOMPARE(::kill(pid_t(program.processId()), number), 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        for (const char* key : { "[Sonavo settings]", "WindowX=", "WindowY=", "Reduced=0" })
            QVERIFY2(text.contains(key), text.constData());
    }

    // The settings cannot be written, so the close waits in its error box; the second signal
    // ends it there.
    void aSecondSignalEndsAtOnce()
    {
        const std::string plain = m_dir / "plain";
        testsupport::writeFile(plain, { 1 });
        QProcess program;
        start(program, QString::fromStdString(plain + "/config"));
        if (QTest::currentTestFailed())
            return;
        const qint64 pid = program.processId();
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        // Taking the first signal gives the three their default action back.
        QVERIFY(waitForCatching(pid, SIGTERM, false));
        QVERIFY(program.state() == QProcess::Running);
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    }
};

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
