// Program entry: the application object, the main window, the sound output, the loop.

#include "app/CommandLine.h"
#include "app/SignalHandover.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"

#include <QMessageBox>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char* argv[])
{
    // --help and --version need no display.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto text = helpOrVersionText(args)) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }

    const StartOptions options = parseCommandLine(args);
    // The device's set-up overlaps the application's and the window's, which the first sound
    // would otherwise wait for.
    MainWindow::openSoundDeviceAhead(options);
    SonavoApplication app(argv[0]);
    QApplication::setApplicationName(QStringLiteral("Sonavo"));
    SignalHandover handover; // outlives the window, whose shutdown a second signal may cut short

    auto mainWindow = std::make_unique<MainWindow>(options);
    mainWindow->show();
    // A logout, a kill or Ctrl+C closes the window as Esc does.
    QObject::connect(&handover, &SignalHandover::received, mainWindow.get(), &QWidget::close);
    try {
        mainWindow->openSoundDevice();
        mainWindow->updateInfoPanel();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sonavo: %s\n", error.what());
        QMessageBox::critical(
            nullptr, QStringLiteral("Application Error"), QString::fromUtf8(error.what()));
        mainWindow.reset();
        return 1;
    }
    const int code = app.exec();
    mainWindow.reset();
    return code;
}
