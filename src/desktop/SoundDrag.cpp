#include "desktop/SoundDrag.h"

#include "desktop/FileUrls.h"

#include <QApplication>
#include <QDrag>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>

namespace desktop {

QMimeData* mimeDataOfFile(const std::string& path)
{
    auto* data = new QMimeData;
    const QUrl url = fileUrlOf(path);
    data->setUrls({ url });
    data->setText(QString::fromLatin1(url.toEncoded()));
    return data;
}

SoundDrag::SoundDrag(QListWidget* list, std::function<std::string(int)> pathOfRow)
    : QObject(list)
    , m_list(list)
    , m_pathOfRow(std::move(pathOfRow))
{
    m_runner = [this](QMimeData* data) {
        auto* drag = new QDrag(m_list);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    };
    m_viewport = list->viewport();
    m_viewport->installEventFilter(this);
}

bool SoundDrag::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by pointer only: while the list is taken down, it is no list any more.
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressPos = mouse->position().toPoint();
            const QModelIndex index = m_list->indexAt(m_pressPos);
            m_pressRow = index.isValid() ? index.row() : -1;
        }
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_pressRow < 0 || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // Every move of a held press is the drag's: none reaches the list, which would
        // otherwise select, and so play, each row the pointer passes.
        if (m_dragging
            || (mouse->position().toPoint() - m_pressPos).manhattanLength()
                < QApplication::startDragDistance())
            return true;
        const std::string path = m_pathOfRow(m_pressRow);
        if (path.empty())
            return true;
        m_dragging = true;
        m_runner(mimeDataOfFile(path));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // The release that ends a drag is the drag's too: over another row it would select it.
        const bool dragged = m_dragging;
        m_dragging = false;
        m_pressRow = -1;
        return dragged;
    }
    default:
        return false;
    }
}

} // namespace desktop
