/*
 * Makes Qt's accessibility layer expose the main window with the Window role, through a factory
 * that repeated calls install only once.
 */
#include "ui/MainWindowAccessible.h"

#include "ui/MainWindow.h"

#include <QAccessibleWidget>

namespace {

QAccessibleInterface* mainWindowFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("MainWindow")) {
        if (auto* window = qobject_cast<MainWindow*>(object))
            return new QAccessibleWidget(window, QAccessible::Window);
    }
    // Null leaves other objects to the rest of Qt's lookup.
    return nullptr;
}

} // namespace

void installMainWindowAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(mainWindowFactory);
        return true;
    }();
    (void)installed;
}
