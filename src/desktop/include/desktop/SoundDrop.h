#pragma once
// Dropping a folder or a sound file onto the window.

#include "desktop/SoundTarget.h"

#include <QObject>

#include <optional>

class QMimeData;
class QWidget;

namespace desktop {

// The first URL of a drop when it is a local folder, or a local file the list would show;
// anything else is refused.
std::optional<SoundTarget> dropTargetOf(const QMimeData* data);

// Makes a widget (the main window) take such drops, from other programs only: a row dragged
// out of the window and let go over it again does nothing. Others get the no-drop cursor.
class SoundDrop : public QObject {
    Q_OBJECT
public:
    explicit SoundDrop(QWidget* window);

signals:
    void dropped(const desktop::SoundTarget& target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
};

} // namespace desktop
