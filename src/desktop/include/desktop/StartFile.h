#pragma once
// A sound file given on the command line: its folder is listed and the file is played.

#include <QObject>

#include <functional>
#include <string>

class QListWidget;

namespace desktop {

class StartFile {
public:
    // Before the first fill: a folder argument that names a sound file lists the file's
    // folder instead (baseDir changes), and the file is remembered to be played.
    explicit StartFile(std::string& baseDir);

    const std::string& file() const { return m_file; }
    // After the first fill: selects the file's row and, once the event loop runs (the sound
    // output is open by then), calls playSelected on `context`'s thread.
    void selectAndPlayLater(QListWidget* list, QObject* context, std::function<void()> playSelected);

private:
    std::string m_file; // empty when none
};

// The row whose entry is `path`, or -1.
int rowOfPath(const QListWidget* list, const std::string& path);

} // namespace desktop
