// TSliderKnob: the knob picture and the drag. The knob takes its input over its own area and,
// through Qt's implicit grab, every move until the last button is released.

#include "controls/Slider.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

TSliderKnob::TSliderKnob(TTrackSlider* slider)
    : QWidget(slider)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
}

TSliderKnob::~TSliderKnob() { showPointer(); }

TTrackSlider* TSliderKnob::slider() const { return qobject_cast<TTrackSlider*>(parentWidget()); }

void TSliderKnob::AdjustTop(int X, int Y)
{
    TTrackSlider* s = slider();
    if (!s)
        return;
    if (s->Orientation() == trVertical)
        s->MoveToPixel(y() + Y - 11);
    else
        s->MoveToPixel(x() + X - 11);
}

void TSliderKnob::paintEvent(QPaintEvent*)
{
    const TTrackSlider* s = slider();
    if (!s)
        return;
    QPainter painter(this);
    const QImage& glyph = s->KnobGlyph();
    // The disabled half sits at a fixed offset, whatever the width of the picture.
    const int offset = s->isEnabled() ? 0 : (s->Orientation() == trVertical ? -15 : -23);
    if (glyph.width() + offset < width() || glyph.height() < height()) {
        const QWidget* parent = s->parentWidget();
        painter.fillRect(rect(),
            parent ? parent->palette().color(parent->backgroundRole())
                   : palette().color(QPalette::Window));
    }
    painter.drawImage(QPoint(offset, 0), glyph);
}

void TSliderKnob::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    TTrackSlider* s = slider();
    if (!s || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    AdjustTop(at.x(), at.y());
    if (s->isEnabled()) // an OnChange handler may have disabled the slider
        hidePointer();
    s->takeFocusOnClick();
}

void TSliderKnob::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (event->buttons() & Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        AdjustTop(at.x(), at.y());
    }
}

void TSliderKnob::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The pointer comes back when the grab ends, that is with the left button's release.
    if (!(event->buttons() & Qt::LeftButton))
        showPointer();
    if (TTrackSlider* s = slider())
        emit s->OnRelease(s);
}

void TSliderKnob::hidePointer()
{
    if (m_pointerHidden)
        return;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_pointerHidden = true;
}

void TSliderKnob::showPointer()
{
    if (!m_pointerHidden)
        return;
    m_pointerHidden = false;
    QGuiApplication::restoreOverrideCursor();
}
