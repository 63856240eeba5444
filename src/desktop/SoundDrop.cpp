/*
 * Filters the window's drag events and turns an acceptable drop into a signal. Enter, move and
 * drop all apply the same test, so the cursor shown during the drag agrees with what the drop then
 * does.
 */
#include "desktop/SoundDrop.h"

#include "desktop/FileUrls.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace desktop {

std::optional<SoundTarget> dropTargetOf(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return std::nullopt;
    const std::optional<std::string> path = pathOfUrl(data->urls().front());
    if (!path)
        return std::nullopt;
    std::optional<SoundTarget> target = soundTargetOf(*path);
    // A folder target has an empty file and so skips the name test.
    if (target && !target->file.empty() && !isListedSoundName(target->file))
        return std::nullopt;
    return target;
}

SoundDrop::SoundDrop(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    // Without this Qt delivers no drag events to the window, and the filter would see none.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool SoundDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // source() is non-null only for a drag begun in this application, which is how the
        // window's own rows are refused.
        if (!drag->source() && dropTargetOf(drag->mimeData())) {
            // Copy is set whatever action the source proposes, since a source told that its file
            // was moved may delete it.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<SoundTarget> target
            = drop->source() ? std::nullopt : dropTargetOf(drop->mimeData());
        if (!target) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        emit dropped(*target);
        return true;
    }
    default:
        return false;
    }
}

} // namespace desktop
