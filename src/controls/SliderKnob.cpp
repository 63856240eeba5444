// SliderKnob: the knob picture and the drag. The knob takes its input over its own area and,
// through Qt's implicit grab, every move until the last button is released.

#include "controls/SliderKnob.h"
#include "controls/CrispPicture.h"
#include "controls/KnobSlider.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

SliderKnob::SliderKnob(KnobSlider* slider)
    : QWidget(slider)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
}

SliderKnob::~SliderKnob() { showPointer(); }

KnobSlider* SliderKnob::slider() const { return qobject_cast<KnobSlider*>(parentWidget()); }

void SliderKnob::dragTo(QPoint pointer)
{
    KnobSlider* s = slider();
    if (!s)
        return;
    if (s->orientation() == SliderOrientation::Vertical)
        s->moveToPixel(y() + pointer.y() - 11);
    else
        s->moveToPixel(x() + pointer.x() - 11);
}

void SliderKnob::paintEvent(QPaintEvent*)
{
    const KnobSlider* s = slider();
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
    // Only the half that shows is scaled, so a fractional scale cannot bleed the other half
    // in at the seam.
    const qreal ratio = painter.device()->devicePixelRatio();
    if (m_shownKey != glyph.cacheKey() || m_shownOffset != offset || m_shownRatio != ratio) {
        m_shown = glyph.width() + offset > 0
            ? crispPixmap(glyph.copy(-offset, 0, glyph.width() + offset, glyph.height()), ratio)
            : QPixmap();
        m_shownKey = glyph.cacheKey();
        m_shownOffset = offset;
        m_shownRatio = ratio;
    }
    if (!m_shown.isNull())
        painter.drawPixmap(QPoint(0, 0), m_shown);
}

void SliderKnob::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    KnobSlider* s = slider();
    if (!s || event->button() != Qt::LeftButton)
        return;
    dragTo(event->position().toPoint());
    if (s->isEnabled()) // an changed handler may have disabled the slider
        hidePointer();
    s->takeFocusOnClick();
}

void SliderKnob::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (event->buttons() & Qt::LeftButton) {
        dragTo(event->position().toPoint());
    }
}

void SliderKnob::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Only the left button drags, so only its release ends a move; a right-button release
    // over the knob must not seek (or start a stopped MIDI file).
    if (event->button() != Qt::LeftButton)
        return;
    showPointer();
    if (KnobSlider* s = slider())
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
