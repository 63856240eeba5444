/*
 * Paints a group box from a cached picture, so repaints copy just the exposed parts and the style
 * draws again only when the look changes.
 */
#include "ui/OpaqueGroupBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

OpaqueGroupBox::OpaqueGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
{
    // Qt no longer clears behind the widget, so paintEvent must cover every exposed pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void OpaqueGroupBox::paintEvent(QPaintEvent* event)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QWidget* below = parentWidget() ? parentWidget() : this;
    // Whatever alters the drawing belongs in this key; otherwise a stale picture stays up.
    const Look look { size(), devicePixelRatioF(), option.text, int(option.state),
        palette().cacheKey(), font().key(), style(),
        below->palette().color(below->backgroundRole()).rgba() };
    if (m_picture.isNull() || !(look == m_look)) {
        m_picture = QPixmap(size() * look.ratio);
        m_picture.setDevicePixelRatio(look.ratio);
        m_picture.fill(QColor::fromRgba(look.background));
        QStylePainter painter(&m_picture, this);
        painter.setFont(font());
        painter.drawComplexControl(QStyle::CC_GroupBox, option);
        m_look = look;
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Source rectangles are in picture pixels: at ratio 2, x 10 reads from 20.
    for (const QRect& r : event->region())
        painter.drawPixmap(
            r, m_picture, QRectF(QPointF(r.topLeft()) * look.ratio, QSizeF(r.size()) * look.ratio));
}
