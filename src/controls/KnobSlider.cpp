// KnobSlider: data, value-to-pixel arithmetic, input handling and notifications.
// Arithmetic that can leave 32 bits (ranges, products, page steps) is done in 64 bits and
// clamped back, so extreme ranges give clamped values instead of overflow.

#include "controls/KnobSlider.h"

#include "controls/KnobSliderAccessible.h"
#include "controls/SliderDesigns.h"
#include "controls/SliderKnob.h"

#include "KnobPictures.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace {

// The keys the slider moves on: the page, end, arrow and insert keys.
bool isMoveKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Insert:
        return true;
    default:
        return false;
    }
}

// The keys whose key-up reports the end of a keyboard move (codes 33..40; not Insert).
bool isReleaseKey(int key) { return key != Qt::Key_Insert && isMoveKey(key); }

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(
        value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

KnobSlider::KnobSlider(QWidget* parent)
    : QWidget(parent)
{
    KnobSliderAccessible::installFactory();
    m_knob = new SliderKnob(this);
    // minimum, maximum, singleStep, pageStep, tickInterval, focusOnClick, bigTickEvery and
    // tickMarks start at their defaults (see the members); value starts at 0.
    setTabStop(true);
    m_repeatTimer = new QTimer(this);
    m_repeatTimer->setInterval(50);
    connect(m_repeatTimer, &QTimer::timeout, this, &KnobSlider::repeatTick);
    setOrientation(SliderOrientation::Vertical);
    changeValue(m_minimum);
    // Not marked opaque: the slider has no background of its own, and letting Qt paint the
    // parent beneath is what makes it blend into a styled group box, whose panel is not
    // always the palette's window colour.
    // Moves without a button keep m_lastMouseX/Y current too: a track press pages toward them.
    setMouseTracking(true);
    // Clicks on the slider are the slider's: none reach the group box or the window.
    setAttribute(Qt::WA_NoMousePropagation);
    // Another window taking over (a message box raised from an changed handler) swallows
    // the release: end the press there rather than page on behind it with no pointer shown.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        const QWidget* top = window();
        if (!focused || !top->windowHandle() || focused != top->windowHandle())
            endPointerMove();
    });
}

KnobSlider::~KnobSlider() = default;

int KnobSlider::singleStep() const { return m_singleStep; }
void KnobSlider::setSingleStep(int value) { m_singleStep = value; }
int KnobSlider::pageStep() const { return m_pageStep; }
void KnobSlider::setPageStep(int value) { m_pageStep = value; }
int KnobSlider::minimum() const { return m_minimum; }

void KnobSlider::setMinimum(int value)
{
    m_minimum = value;
    changeValue(m_value);
}

int KnobSlider::maximum() const { return m_maximum; }

void KnobSlider::setMaximum(int value)
{
    m_maximum = value;
    changeValue(m_value);
}

int KnobSlider::value() const { return m_value; }

void KnobSlider::setValue(int value)
{
    if (value < m_minimum)
        value = m_minimum;
    if (value > m_maximum)
        value = m_maximum; // maximum wins when minimum > maximum
    const bool moved = value != m_value;
    m_value = value;
    if (moved) {
        // Screen readers hear every move, whoever made it.
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
    const qint64 range = qint64(m_maximum) - m_minimum;
    // A slider with maximum = minimum keeps its knob at the start.
    const qint64 edge = range == 0 ? 5 : (qint64(value) - m_minimum) * m_travel / range + 5;
    if (vertical())
        m_knob->move(m_knob->x(), clampToInt(edge));
    else
        m_knob->move(clampToInt(edge), m_knob->y());
}

int KnobSlider::tickInterval() const { return m_tickInterval; }

void KnobSlider::setTickInterval(int value)
{
    m_tickInterval = value;
    repaint();
}

bool KnobSlider::focusOnClick() const { return m_focusOnClick; }
void KnobSlider::setFocusOnClick(bool value) { m_focusOnClick = value; }
int KnobSlider::bigTickEvery() const { return m_bigTickEvery; }

void KnobSlider::setBigTickEvery(int value)
{
    m_bigTickEvery = value;
    repaint();
}

SliderOrientation KnobSlider::orientation() const { return m_orientation; }

void KnobSlider::setOrientation(SliderOrientation value)
{
    m_orientation = value;
    setKnobGlyph(QImage());
}

TickSides KnobSlider::tickMarks() const { return m_tickMarks; }

void KnobSlider::setTickMarks(TickSides value)
{
    m_tickMarks = value;
    updateTravel();
    changeValue(m_value);
    repaint();
}

const QImage& KnobSlider::knobGlyph() const { return m_knobGlyph; }

void KnobSlider::setKnobGlyph(const QImage& picture)
{
    if (picture.isNull())
        loadKnobGlyph(QImage(knobs::picturePath(!vertical())));
    else
        loadKnobGlyph(picture);
    m_knob->resize(m_knobGlyph.width() / 2, m_knobGlyph.height());
    updateTravel();
    changeValue(m_value);
    repaint();
}

void KnobSlider::applySettings(const KnobSliderSettings& s)
{
    setSingleStep(s.singleStep);
    setPageStep(s.pageStep);
    setMinimum(s.minimum);
    setMaximum(s.maximum);
    setValue(s.value);
    setTickInterval(s.tickInterval);
    setFocusOnClick(s.focusOnClick);
    setBigTickEvery(s.bigTickEvery);
    setOrientation(s.orientation);
    setTickMarks(s.tickMarks);
}

void KnobSlider::loadKnobGlyph(const QImage& picture)
{
    // The knob is opaque: a picture with transparency is flattened once here.
    m_knobGlyph = picture.convertToFormat(QImage::Format_RGB32);
    m_knob->update();
}

void KnobSlider::setTabStop(bool value)
{
    // No ClickFocus: a press focuses the slider only through focusOnClick.
    setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus);
}

SliderKnob* KnobSlider::knob() const { return m_knob; }
int KnobSlider::travel() const { return m_travel; }

int KnobSlider::trackCenter() const
{
    int side = vertical() ? width() : height();
    if (m_tickMarks == TickSides::BottomRight)
        side -= 7;
    else if (m_tickMarks == TickSides::TopLeft)
        side += 7;
    return (side + 1) / 2;
}

void KnobSlider::changeValue(int value)
{
    setValue(value);
    emit changed(this);
}

void KnobSlider::changeValueClamped(qint64 value) { changeValue(clampToInt(value)); }

void KnobSlider::moveToPixel(int p)
{
    const qint64 range = qint64(m_maximum) - m_minimum;
    // A slider not longer than its knob's travel has only one place: minimum.
    const qint64 offset = m_travel == 0 ? 0 : (qint64(p) - 4) * range / m_travel;
    changeValueClamped(m_minimum + offset);
}

void KnobSlider::updateTravel()
{
    m_travel = (vertical() ? height() : width()) - 33;
    const int offset = trackCenter() - 8;
    if (vertical())
        m_knob->move(offset, m_knob->y());
    else
        m_knob->move(m_knob->x(), offset);
}

void KnobSlider::trackStep(int X, int Y)
{
    const int along = vertical() ? Y : X;
    const int lead = vertical() ? m_knob->y() : m_knob->x();
    const qint64 d = qint64(lead) + 12 - along; // > 0: the point lies before the knob
    const qint64 range = qint64(m_maximum) - m_minimum;
    const qint64 pagePixels = range == 0 ? 0 : qint64(m_travel) * m_pageStep / range;
    if (pagePixels < d)
        changeValueClamped(qint64(m_value) - m_pageStep);
    else if (d < -pagePixels)
        changeValueClamped(qint64(m_value) + m_pageStep);
    else
        m_knob->dragTo(QPoint(X - m_knob->x(), along - m_knob->y()));
}

void KnobSlider::repeatTick() { trackStep(m_lastMouseX, m_lastMouseY); }

void KnobSlider::takeFocusOnClick()
{
    if (m_focusOnClick && !hasFocus())
        setFocus(Qt::MouseFocusReason);
}

void KnobSlider::endPointerMove()
{
    const bool moving = m_repeatTimer->isActive() || m_knob->m_pointerHidden;
    m_repeatTimer->stop();
    m_knob->showPointer();
    if (moving)
        emit released(this);
}

void KnobSlider::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The press point is the latest pointer position too, even when no move preceded it
    // (a synthesised or touch press), so the first timer tick pages toward it.
    m_lastMouseX = at.x();
    m_lastMouseY = at.y();
    trackStep(at.x(), at.y());
    if (isEnabled()) // an changed handler may have disabled the slider
        m_repeatTimer->start();
    takeFocusOnClick();
}

void KnobSlider::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    m_lastMouseX = at.x();
    m_lastMouseY = at.y();
}

void KnobSlider::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_repeatTimer->stop();
    emit released(this);
}

void KnobSlider::keyPressEvent(QKeyEvent* event)
{
    qint64 value = 0;
    switch (event->key()) {
    case Qt::Key_PageUp:
        value = qint64(m_value) - m_pageStep;
        break;
    case Qt::Key_PageDown:
        value = qint64(m_value) + m_pageStep;
        break;
    case Qt::Key_End:
        value = m_maximum;
        break;
    case Qt::Key_Home:
        value = m_minimum;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        value = qint64(m_value) - m_singleStep;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        value = qint64(m_value) + m_singleStep;
        break;
    case Qt::Key_Insert:
        value = (qint64(m_minimum) + m_maximum) / 2;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    changeValueClamped(value);
    event->accept();
    m_keyMovePending = true;
}

void KnobSlider::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat brings release/press pairs; only the real key-up ends the move.
    if (!event->isAutoRepeat() && isReleaseKey(event->key())) {
        emit released(this);
        m_keyMovePending = false;
    }
    QWidget::keyReleaseEvent(event);
}

bool KnobSlider::event(QEvent* event)
{
    // The moving keys belong to the slider, ahead of any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto chords = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (isMoveKey(key->key()) && !(key->modifiers() & chords)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void KnobSlider::focusInEvent(QFocusEvent*)
{
    m_keyMovePending = false;
    update(); // the focus frame
}

void KnobSlider::focusOutEvent(QFocusEvent*)
{
    update();
    if (m_keyMovePending)
        emit released(this); // m_keyMovePending stays set until the next focus gain
}

void KnobSlider::resizeEvent(QResizeEvent*) { updateTravel(); }

void KnobSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A disabled slider gets no release any more: end a press or drag here, so the
        // repeat timer does not run on and the pointer does not stay hidden.
        if (!isEnabled())
            endPointerMove();
        m_knob->repaint(); // only the knob changes picture; the track stays as it is
        return;
    }
    QWidget::changeEvent(event);
}

KnobSlider* makeSlider(QWidget* parent, const SliderDesign& design)
{
    auto* slider = new KnobSlider(parent);
    slider->setGeometry(design.bounds);
    slider->applySettings(design.settings);
    return slider;
}
