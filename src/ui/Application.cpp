#include "ui/Application.h"

#include "ui/MainWindow.h"

#include <QStyle>
#include <QStyleFactory>

#include <exception>

SonavoApplication::SonavoApplication(char* programName)
    : ProgramNameOnly(programName)
    , QApplication(ProgramNameOnly::argc, ProgramNameOnly::argv)
{
    // The window's pictures and colours were designed for one light look; a dark desktop
    // style would put the list's teal and olive names, and the buttons, on dark grey.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        setStyle(fusion); // the application owns it from here
        setPalette(fusion->standardPalette());
    }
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
