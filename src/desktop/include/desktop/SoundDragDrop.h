#pragma once
// Rows dragged out of the sound list as files, and folders or sound files dropped onto the
// window to be listed (and played).

#include "desktop/SoundTarget.h"

#include <QObject>

class QListWidget;
class QWidget;

namespace desktop {

class SoundDrag;

class SoundDragDrop : public QObject {
    Q_OBJECT
public:
    SoundDragDrop(QWidget* window, QListWidget* list);

    SoundDrag* drag() const { return m_drag; }

signals:
    // A folder, or a sound file with its folder, was dropped from another program.
    void dropped(const desktop::SoundTarget& target);

private:
    SoundDrag* m_drag = nullptr;
};

} // namespace desktop
