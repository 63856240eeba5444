// TTrackSlider: data, value-to-pixel arithmetic, input handling and notifications.
// Arithmetic that can leave 32 bits (ranges, products, page steps) is done in 64 bits and
// clamped back, so extreme ranges give clamped values instead of overflow.

#include "controls/Slider.h"

#include "KnobPictures.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace {

// The keys the slider moves on (the virtual-key codes 33..40 and 45 of the original).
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

TTrackSlider::TTrackSlider(QWidget* parent)
    : QWidget(parent)
{
    Knob = new TSliderKnob(this);
    // Min, Max, LineSize, PageSize, Frequency, FocusOnClick, nBigTicks and TickMarks start
    // at their defaults (see the members); Position starts at 0.
    setTabStop(true);
    RepeatTimer = new QTimer(this);
    RepeatTimer->setInterval(50);
    connect(RepeatTimer, &QTimer::timeout, this, &TTrackSlider::RepeatTick);
    setOrientation(trVertical);
    ChangePosition(m_Min);
    // Not marked opaque: the slider has no background of its own, and letting Qt paint the
    // parent beneath is what makes it blend into a styled group box, whose panel is not
    // always the palette's window colour.
    // Moves without a button keep LastMouseX/Y current, as the original's did.
    setMouseTracking(true);
    // Clicks on the slider are the slider's: none reach the group box or the window.
    setAttribute(Qt::WA_NoMousePropagation);
    // Another window taking over (a message box raised from an OnChange handler) swallows
    // the release: end the press there rather than page on behind it with no pointer shown.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        const QWidget* top = window();
        if (!focused || !top->windowHandle() || focused != top->windowHandle())
            endPointerMove();
    });
}

TTrackSlider::~TTrackSlider() = default;

int TTrackSlider::LineSize() const { return m_LineSize; }
void TTrackSlider::setLineSize(int value) { m_LineSize = value; }
int TTrackSlider::PageSize() const { return m_PageSize; }
void TTrackSlider::setPageSize(int value) { m_PageSize = value; }
int TTrackSlider::Min() const { return m_Min; }

void TTrackSlider::setMin(int value)
{
    m_Min = value;
    ChangePosition(m_Position);
}

int TTrackSlider::Max() const { return m_Max; }

void TTrackSlider::setMax(int value)
{
    m_Max = value;
    ChangePosition(m_Position);
}

int TTrackSlider::Position() const { return m_Position; }

void TTrackSlider::setPosition(int value)
{
    if (value < m_Min)
        value = m_Min;
    if (value > m_Max)
        value = m_Max; // Max wins when Min > Max
    m_Position = value;
    const qint64 range = qint64(m_Max) - m_Min;
    // A slider with Max = Min keeps its knob at the start.
    const qint64 edge = range == 0 ? 5 : (qint64(value) - m_Min) * m_Travel / range + 5;
    if (vertical())
        Knob->move(Knob->x(), clampToInt(edge));
    else
        Knob->move(clampToInt(edge), Knob->y());
}

int TTrackSlider::Frequency() const { return m_Frequency; }

void TTrackSlider::setFrequency(int value)
{
    m_Frequency = value;
    repaint();
}

bool TTrackSlider::FocusOnClick() const { return m_FocusOnClick; }
void TTrackSlider::setFocusOnClick(bool value) { m_FocusOnClick = value; }
int TTrackSlider::nBigTicks() const { return m_nBigTicks; }

void TTrackSlider::setnBigTicks(int value)
{
    m_nBigTicks = value;
    repaint();
}

TTrackBarOrientation TTrackSlider::Orientation() const { return m_Orientation; }

void TTrackSlider::setOrientation(TTrackBarOrientation value)
{
    m_Orientation = value;
    setKnobGlyph(QImage());
}

TTickMark TTrackSlider::TickMarks() const { return m_TickMarks; }

void TTrackSlider::setTickMarks(TTickMark value)
{
    m_TickMarks = value;
    UpdateTravel();
    ChangePosition(m_Position);
    repaint();
}

const QImage& TTrackSlider::KnobGlyph() const { return m_KnobGlyph; }

void TTrackSlider::setKnobGlyph(const QImage& picture)
{
    if (picture.isNull())
        loadKnobGlyph(QImage(knobs::picturePath(!vertical())));
    else
        loadKnobGlyph(picture);
    Knob->resize(m_KnobGlyph.width() / 2, m_KnobGlyph.height());
    UpdateTravel();
    ChangePosition(m_Position);
    repaint();
}

void TTrackSlider::applySettings(const TTrackSliderSettings& s)
{
    setLineSize(s.LineSize);
    setPageSize(s.PageSize);
    setMin(s.Min);
    setMax(s.Max);
    setPosition(s.Position);
    setFrequency(s.Frequency);
    setFocusOnClick(s.FocusOnClick);
    setnBigTicks(s.nBigTicks);
    setOrientation(s.Orientation);
    setTickMarks(s.TickMarks);
}

void TTrackSlider::loadKnobGlyph(const QImage& picture)
{
    // The knob is opaque: a picture with transparency is flattened once here.
    m_KnobGlyph = picture.convertToFormat(QImage::Format_RGB32);
    Knob->update();
}

void TTrackSlider::setTabStop(bool value)
{
    // No ClickFocus: a press focuses the slider only through FocusOnClick.
    setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus);
}

TSliderKnob* TTrackSlider::knob() const { return Knob; }
int TTrackSlider::Travel() const { return m_Travel; }

int TTrackSlider::TrackCenter() const
{
    int side = vertical() ? width() : height();
    if (m_TickMarks == tmBottomRight)
        side -= 7;
    else if (m_TickMarks == tmTopLeft)
        side += 7;
    return (side + 1) / 2;
}

void TTrackSlider::ChangePosition(int value)
{
    setPosition(value);
    emit OnChange(this);
}

void TTrackSlider::changePositionClamped(qint64 value) { ChangePosition(clampToInt(value)); }

void TTrackSlider::MoveToPixel(int p)
{
    const qint64 range = qint64(m_Max) - m_Min;
    // A slider not longer than its knob's travel has only one place: Min.
    const qint64 offset = m_Travel == 0 ? 0 : (qint64(p) - 4) * range / m_Travel;
    changePositionClamped(m_Min + offset);
}

void TTrackSlider::UpdateTravel()
{
    m_Travel = (vertical() ? height() : width()) - 33;
    const int offset = TrackCenter() - 8;
    if (vertical())
        Knob->move(offset, Knob->y());
    else
        Knob->move(Knob->x(), offset);
}

void TTrackSlider::TrackStep(int X, int Y)
{
    const int along = vertical() ? Y : X;
    const int lead = vertical() ? Knob->y() : Knob->x();
    const qint64 d = qint64(lead) + 12 - along; // > 0: the point lies before the knob
    const qint64 range = qint64(m_Max) - m_Min;
    const qint64 pagePixels = range == 0 ? 0 : qint64(m_Travel) * m_PageSize / range;
    if (pagePixels < d)
        changePositionClamped(qint64(m_Position) - m_PageSize);
    else if (d < -pagePixels)
        changePositionClamped(qint64(m_Position) + m_PageSize);
    else
        Knob->AdjustTop(X - Knob->x(), along - Knob->y());
}

void TTrackSlider::RepeatTick() { TrackStep(LastMouseX, LastMouseY); }

void TTrackSlider::takeFocusOnClick()
{
    if (m_FocusOnClick && !hasFocus())
        setFocus(Qt::MouseFocusReason);
}

void TTrackSlider::endPointerMove()
{
    const bool moving = RepeatTimer->isActive() || Knob->m_pointerHidden;
    RepeatTimer->stop();
    Knob->showPointer();
    if (moving)
        emit OnRelease(this);
}

void TTrackSlider::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The press point is the latest pointer position too, even when no move preceded it
    // (a synthesised or touch press), so the first timer tick pages toward it.
    LastMouseX = at.x();
    LastMouseY = at.y();
    TrackStep(at.x(), at.y());
    if (isEnabled()) // an OnChange handler may have disabled the slider
        RepeatTimer->start();
    takeFocusOnClick();
}

void TTrackSlider::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    LastMouseX = at.x();
    LastMouseY = at.y();
}

void TTrackSlider::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    RepeatTimer->stop();
    emit OnRelease(this);
}

void TTrackSlider::keyPressEvent(QKeyEvent* event)
{
    qint64 value = 0;
    switch (event->key()) {
    case Qt::Key_PageUp:
        value = qint64(m_Position) - m_PageSize;
        break;
    case Qt::Key_PageDown:
        value = qint64(m_Position) + m_PageSize;
        break;
    case Qt::Key_End:
        value = m_Max;
        break;
    case Qt::Key_Home:
        value = m_Min;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        value = qint64(m_Position) - m_LineSize;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        value = qint64(m_Position) + m_LineSize;
        break;
    case Qt::Key_Insert:
        value = (qint64(m_Min) + m_Max) / 2;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    changePositionClamped(value);
    event->accept();
    KeyMovePending = true;
}

void TTrackSlider::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat brings release/press pairs; only the real key-up ends the move.
    if (!event->isAutoRepeat() && isReleaseKey(event->key())) {
        emit OnRelease(this);
        KeyMovePending = false;
    }
    QWidget::keyReleaseEvent(event);
}

bool TTrackSlider::event(QEvent* event)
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

void TTrackSlider::focusInEvent(QFocusEvent*)
{
    KeyMovePending = false;
    update(); // the focus frame
}

void TTrackSlider::focusOutEvent(QFocusEvent*)
{
    update();
    if (KeyMovePending)
        emit OnRelease(this); // KeyMovePending stays set until the next focus gain
}

void TTrackSlider::resizeEvent(QResizeEvent*) { UpdateTravel(); }

void TTrackSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A disabled slider gets no release any more: end a press or drag here, so the
        // repeat timer does not run on and the pointer does not stay hidden.
        if (!isEnabled())
            endPointerMove();
        Knob->repaint(); // only the knob changes picture; the track stays as it is
        return;
    }
    QWidget::changeEvent(event);
}
