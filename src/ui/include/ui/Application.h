#pragma once
// The application object. Qt is given the program name alone: every argument belongs to the
// program, so a folder named "-reverse" or "-style" is listed like any other, while Qt still
// reads its environment variables (QT_QPA_PLATFORM, QT_SCALE_FACTOR ...). An exception that
// escapes an event handler ends that handler only: it is shown in the standard error box and
// the program goes on.

#include <QApplication>

namespace detail {
// Outlives the QApplication built from it, as Qt requires of argc and argv.
struct ProgramNameOnly {
    explicit ProgramNameOnly(char* programName)
        : argv { programName, nullptr }
    {
    }
    int argc = 1;
    char* argv[2];
};
} // namespace detail

class SonavoApplication : private detail::ProgramNameOnly, public QApplication {
public:
    explicit SonavoApplication(char* programName);

    bool notify(QObject* receiver, QEvent* event) override;
};
