// Program entry: the application object, the main window, the sound output, the loop.

#include "app/CommandLine.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// An exception that escapes an event handler ends that handler only: it is shown in the
// standard error box and the program goes on.
class SonavoApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            showErrorBox(QString::fromUtf8(error.what()));
        } catch (...) {
            showErrorBox(QStringLiteral("Unknown error"));
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    // --help and --version need no display.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto early = earlyAction(args)) {
        std::fputs(early->c_str(), stdout);
        return 0;
    }

    SonavoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sonavo"));

    // Qt has taken its own options (-platform, -style ...); the rest are ours.
    WindowArguments arguments;
    const QStringList remaining = QApplication::arguments();
    for (qsizetype i = 1; i < remaining.size(); ++i)
        arguments.args.push_back(QFile::encodeName(remaining[i]).toStdString());

    auto mainWindow = std::make_unique<MainWindow>(arguments);
    mainWindow->show();
    try {
        mainWindow->openSoundDevice();
        mainWindow->updateInfoPanel();
    } catch (const std::exception& error) {
        QMessageBox::critical(
            nullptr, QStringLiteral("Application Error"), QString::fromUtf8(error.what()));
        mainWindow.reset();
        return 1;
    }
    const int code = app.exec();
    mainWindow.reset();
    return code;
}
