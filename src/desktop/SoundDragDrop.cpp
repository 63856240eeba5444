/*
 * Joins both directions of drag and drop: rows leave the list through a SoundDrag, and targets
 * accepted by a SoundDrop are passed on as this object's own signal.
 */
#include "desktop/SoundDragDrop.h"

#include "desktop/SoundDrag.h"
#include "desktop/SoundDrop.h"
#include "soundlist/SoundScan.h"

#include <QListWidget>

namespace desktop {

SoundDragDrop::SoundDragDrop(QWidget* window, QListWidget* list)
    : QObject(window)
{
    // A row without an entry yields an empty path, for which SoundDrag starts no drag.
    m_drag = new SoundDrag(list, [list](int row) {
        const SoundEntry* entry = entryOfRow(list, row);
        return entry ? entry->fullPath : std::string();
    });
    auto* drop = new SoundDrop(window);
    connect(drop, &SoundDrop::dropped, this, &SoundDragDrop::dropped);
}

} // namespace desktop
