// SliderKnob: the knob picture and the drag. The knob takes its input over its own area and,
// through Qt's implicit grab, every move until the last button is released.

#include "controls/SliderKnob.h"
#include "controls/TrackSlider.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

SliderKnob::SliderKnob(TrackSlider* slider)
    : QWidget(slider)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
}

SliderKnob::~SliderKnob() { showPointer(); }

TrackSlider* SliderKnob::slider() const { return qobject_cast<TrackSlider*>(parentWidget()); }

void SliderKnob::adjustTop(int X, int Y)
{
    TrackSlider* s = slider();
    if (!s)
        return;
    if (s->orientation() == SliderOrientation::Vertical)
        s->moveToPixel(y() + Y - 11);
    else
        s->moveToPixel(x() + X - 11);
}

void SliderKnob::paintEvent(QPaintEvent*)
{
    const TrackSlider* s = slider();
    if (!s)
        return;
    QPainter painter(this);
    const QImage& glyph = s->knobGlyph();
    // The disabled half sits at a fixed offset, whatever the width of the picture.
    const int offset
        = s->isEnabled() ? 0 : (s->orientation() == SliderOrientation::Vertical ? -15 : -23);
    if (glyph.width() + offset < width() || glyph.height() < height()) {
        const QWidget* parent = s->parentWidget();
        painter.fillRect(rect(),
            parent ? parent->palette().color(parent->backgroundRole())
                   : palette().color(QPalette::Window));
    }
    painter.drawImage(QPoint(offset, 0), glyph);
}

void SliderKnob::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    TrackSlider* s = slider();
    if (!s || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    adjustTop(at.x(), at.y());
    if (s->isEnabled()) // an changed handler may have disabled the slider
        hidePointer();
    s->takeFocusOnClick();
}

void SliderKnob::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (event->buttons() & Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        adjustTop(at.x(), at.y());
    }
}

void SliderKnob::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The pointer comes back when the grab ends, that is with the left button's release.
    if (!(event->buttons() & Qt::LeftButton))
        showPointer();
    if (TrackSlider* s = slider())
        emit s->released(s);
}

void SliderKnob::hidePointer()
{
    if (m_pointerHidden)
        return;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_pointerHidden = true;
}

void SliderKnob::showPointer()
{
    if (!m_pointerHidden)
        return;
    m_pointerHidden = false;
    QGuiApplication::restoreOverrideCursor();
}
