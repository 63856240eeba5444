#include "ui/Application.h"

#include "ui/MainWindow.h"

#include <exception>

SonavoApplication::SonavoApplication(char* programName)
    : ProgramNameOnly(programName)
    , QApplication(ProgramNameOnly::argc, ProgramNameOnly::argv)
{
}

bool SonavoApplication::notify(QObject* receiver, QEvent* event)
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
