#pragma once
// The knob slider: a value between minimum and maximum, moved by its knob, the track and keys.

#include <QImage>
#include <QWidget>

#include <cstdint>

class QPainter;
class QTimer;
class SliderKnob;

enum class SliderOrientation : uint8_t { Horizontal, Vertical };
// Where the ticks are drawn: below or right of the track, above or left of it, or both.
enum class TickSides : uint8_t { BottomRight, TopLeft, Both };

// A slider's designed settings, as a window sets them up once.
struct KnobSliderSettings {
    int singleStep = 10;
    int pageStep = 100;
    int minimum = 0;
    int maximum = 1000;
    int value = 0;
    int tickInterval = 50;
    bool focusOnClick = true;
    int bigTickEvery = 3;
    SliderOrientation orientation = SliderOrientation::Vertical;
    TickSides tickMarks = TickSides::Both;
};

class KnobSlider : public QWidget {
    Q_OBJECT
public:
    explicit KnobSlider(QWidget* parent = nullptr);
    ~KnobSlider() override;

    int singleStep() const;
    void setSingleStep(int value);
    int pageStep() const;
    void setPageStep(int value);
    int minimum() const;
    void setMinimum(int value); // re-clamps, places the knob, fires changed
    int maximum() const;
    void setMaximum(int value); // as setMin
    int value() const;
    void setValue(int value); // clamps, places the knob, fires nothing
    int tickInterval() const;
    void setTickInterval(int value);
    bool focusOnClick() const;
    void setFocusOnClick(bool value);
    int bigTickEvery() const;
    void setBigTickEvery(int value);
    SliderOrientation orientation() const;
    void setOrientation(SliderOrientation value); // loads the default knob, fires changed
    TickSides tickMarks() const;
    void setTickMarks(TickSides value); // fires changed
    const QImage& knobGlyph() const; // enabled picture in the left half, disabled in the right
    void setKnobGlyph(const QImage& picture); // a null image loads the default; fires changed
    // Loads a picture into the slider's bitmap without the write action (as a window's
    // set-up does): no resize, no notification.
    void loadKnobGlyph(const QImage& picture);
    // Assigns the settings in their declared order, as a window's set-up does once the
    // bounds are set: the order decides where the knob ends up and which writes notify.
    void applySettings(const KnobSliderSettings& settings);

    // TabStop: on = Qt::TabFocus, off = Qt::NoFocus. A click never focuses the slider through
    // Qt's own click focus; the slider takes the focus itself when focusOnClick is set.
    void setTabStop(bool value);

    SliderKnob* knob() const;
    int travel() const;
    int trackCenter() const;
    void changeValue(int value); // a value write, then changed always
    void moveToPixel(int p);

    // Paints the track (ticks, groove, focus frame) over the parent's background as a repaint
    // of `area` does: an area within the knob lane skips the ticks. paintEvent uses it with
    // its own rectangle; the painter is not clipped here.
    void paintTrack(QPainter& painter, const QRect& area) const;

signals:
    void changed(KnobSlider* sender);
    void released(KnobSlider* sender);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class SliderKnob;

    void updateTravel();
    void trackStep(int X, int Y);
    void repeatTick();
    void drawTick(QPainter& painter, int a, int b, int len) const;
    void changeValueClamped(qint64 value); // ChangePosition with a value beyond 32 bits
    void takeFocusOnClick();
    void endPointerMove(); // a press or drag whose release can no longer arrive
    bool vertical() const { return m_orientation == SliderOrientation::Vertical; }

    SliderKnob* m_knob;
    QTimer* m_repeatTimer; // 50 ms; runs only while the left button is held after a track press
    int m_lastMouseX = 0; // last pointer position reported to the slider, slider coordinates
    int m_lastMouseY = 0;
    int m_travel = 0; // pixels over which the knob's leading edge moves from minimum to maximum
    bool m_keyMovePending = false; // a key moved the slider and its release is not reported yet
    QImage m_knobGlyph;
    int m_singleStep = 10;
    int m_pageStep = 100;
    int m_minimum = 0;
    int m_maximum = 1000;
    int m_value = 0;
    int m_tickInterval = 50; // value distance between two ticks
    bool m_focusOnClick = true;
    int m_bigTickEvery = 3; // big ticks between the two end ticks
    SliderOrientation m_orientation = SliderOrientation::Vertical;
    TickSides m_tickMarks = TickSides::Both;
};
