#pragma once
// Dragging a row of the sound list out of the window, as a file.

#include <QObject>
#include <QPoint>

#include <functional>
#include <string>

class QListWidget;
class QMimeData;

namespace desktop {

// The file as a drop target expects it: text/uri-list with its file URL, and the same URL
// as plain text for targets that only take text.
QMimeData* mimeDataOfFile(const std::string& path);

// Watches the list's pointer: once a press on a row moves past the platform's drag distance,
// the row's file is dragged out (copy only). The press itself reaches the list as before,
// so a click plays at once; the moves that make the drag do not, so the drag selects no
// other row, plays nothing and leaves the loaded sound as it was.
class SoundDrag : public QObject {
    Q_OBJECT
public:
    // pathOfRow gives the file of a row, empty for rows without one (filler rows).
    SoundDrag(QListWidget* list, std::function<std::string(int row)> pathOfRow);

    // Runs the drag; by default QDrag::exec. Tests put a recorder in its place.
    using Runner = std::function<void(QMimeData* data)>;
    void setRunner(Runner runner) { m_runner = std::move(runner); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* m_list;
    QObject* m_viewport; // the list's, whose pointer events are watched
    std::function<std::string(int)> m_pathOfRow;
    Runner m_runner;
    int m_pressRow = -1; // the row under the left-button press, while it is held
    QPoint m_pressPos;
    bool m_dragging = false; // this press has started its drag
};

} // namespace desktop
