// How the driver gets into the program: this library is preloaded, and its QApplication::exec
// (and the Gui and Core ones) schedules the session before entering the real event loop. So
// the program starts exactly as it always does, whatever its entry looks like, and the session
// begins once the window is up and the loop runs.
//
// Environment: LOOKANDLISTEN_SESSION (files, wallpaper, cd), LOOKANDLISTEN_OUT (the folder for
// the recording, steps and screenshots). A window that does not name its controls itself can
// be helped by another preloaded library defining
// `extern "C" void sonavo_lookandlisten_name_controls(QWidget* window)`, called first.

#include "Run.h"
#include "Sessions.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kActivationDeadline = std::chrono::seconds(10);
constexpr auto kSessionDeadline = std::chrono::seconds(300);

QString envText(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

void writeFailure(const QString& outDir, const QString& session, const QString& why)
{
    QFile file(outDir + QLatin1Char('/') + session + QStringLiteral(".failed"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write(why.toUtf8() + '\n');
    std::fprintf(stderr, "look-and-listen: %s: %s\n", qPrintable(session), qPrintable(why));
}

QWidget* mainWindow()
{
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<QDialog*>(w) || !w->isWindow())
            continue;
        if (found)
            throw lookandlisten::RunFailed("more than one window is open");
        found = w;
    }
    if (!found)
        throw lookandlisten::RunFailed("no window is open");
    return found;
}

void activate(QWidget* window)
{
    window->activateWindow();
    const auto deadline = Clock::now() + kActivationDeadline;
    while (QApplication::activeWindow() != window) {
        if (Clock::now() > deadline)
            throw lookandlisten::RunFailed("the window never became active");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void runSession()
{
    const QString outDir = envText("LOOKANDLISTEN_OUT");
    const QString name = envText("LOOKANDLISTEN_SESSION");
    // A session that hangs (a box nobody closes, a wait that never ends) fails instead.
    std::thread([] {
        std::this_thread::sleep_for(kSessionDeadline);
        std::fputs("look-and-listen: the session ran out of time\n", stderr);
        _exit(3);
    }).detach();
    // Any box the program shows is written down and closed: it is a difference to look at.
    auto* boxCloser = new QTimer(qApp);
    QObject::connect(boxCloser, &QTimer::timeout, [outDir, name] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            writeFailure(outDir, name, QStringLiteral("a box showed: ") + box->text());
            box->done(QMessageBox::Ok);
        }
    });
    boxCloser->start(20);

    int code = 0;
    try {
        const lookandlisten::Session* session = nullptr;
        for (const auto& s : lookandlisten::sessions()) {
            if (s.name == name)
                session = &s;
        }
        if (!session)
            throw lookandlisten::RunFailed("unknown session " + name.toStdString());
        QWidget* window = mainWindow();
        using NameControls = void (*)(QWidget*);
        if (auto nameControls = reinterpret_cast<NameControls>(
                dlsym(RTLD_DEFAULT, "sonavo_lookandlisten_name_controls")))
            nameControls(window);
        activate(window);
        lookandlisten::Run run(window, outDir, name, session->readers);
        session->script(run);
    } catch (const std::exception& error) {
        writeFailure(outDir, name, QString::fromUtf8(error.what()));
        code = 2;
    }
    boxCloser->stop();
    QCoreApplication::exit(code);
}

bool g_scheduled = false;

int hookedExec(const char* symbol)
{
    using Exec = int (*)();
    auto real = reinterpret_cast<Exec>(dlsym(RTLD_NEXT, symbol));
    if (!real) {
        std::fprintf(stderr, "look-and-listen: %s not found\n", symbol);
        std::abort();
    }
    // Only the outermost loop starts the session: QApplication::exec enters the Gui one.
    if (!g_scheduled && qApp) {
        g_scheduled = true;
        QTimer::singleShot(0, qApp, runSession);
    }
    return real();
}

} // namespace

extern "C" {
int lookandlistenWidgetsExec() __asm__("_ZN12QApplication4execEv");
int lookandlistenGuiExec() __asm__("_ZN15QGuiApplication4execEv");
int lookandlistenCoreExec() __asm__("_ZN16QCoreApplication4execEv");
}

int lookandlistenWidgetsExec() { return hookedExec("_ZN12QApplication4execEv"); }
int lookandlistenGuiExec() { return hookedExec("_ZN15QGuiApplication4execEv"); }
int lookandlistenCoreExec() { return hookedExec("_ZN16QCoreApplication4execEv"); }
