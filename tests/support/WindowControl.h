#pragma once
// A window's control by its object name, as the tests reach the main window's controls.

#include <QWidget>

namespace testsupport {

// The child of `window` named `name`; a missing one ends the test run, naming it.
template <typename W = QWidget> W* control(const QObject& window, const char* name)
{
    W* found = window.findChild<W*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s of type %s", name, W::staticMetaObject.className());
    return found;
}

} // namespace testsupport
