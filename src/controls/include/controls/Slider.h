#pragma once
// The program's own controls: the track slider with its knob, and the progress gauge.
// The public interface below is what the rest of the program uses; keep it stable.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;
class QTimer;
class TTrackSlider;

enum TTrackBarOrientation : uint8_t { trHorizontal = 0, trVertical = 1 };
enum TTickMark : uint8_t { tmBottomRight = 0, tmTopLeft = 1, tmBoth = 2 };

// A slider's published properties as a host's stored form data holds them.
struct TTrackSliderSettings {
    int LineSize = 10;
    int PageSize = 100;
    int Min = 0;
    int Max = 1000;
    int Position = 0;
    int Frequency = 50;
    bool FocusOnClick = true;
    int nBigTicks = 3;
    TTrackBarOrientation Orientation = trVertical;
    TTickMark TickMarks = tmBoth;
};

// The knob: a child of its slider that never takes the focus.
class TSliderKnob : public QWidget {
    Q_OBJECT
public:
    explicit TSliderKnob(TTrackSlider* slider);
    ~TSliderKnob() override;
    void AdjustTop(int X, int Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TTrackSlider;
    TTrackSlider* slider() const;
    void hidePointer();
    void showPointer();

    bool m_pointerHidden = false; // our override cursor is on the stack (a drag is under way)
};

class TTrackSlider : public QWidget {
    Q_OBJECT
public:
    explicit TTrackSlider(QWidget* parent = nullptr);
    ~TTrackSlider() override;

    int LineSize() const;
    void setLineSize(int value);
    int PageSize() const;
    void setPageSize(int value);
    int Min() const;
    void setMin(int value); // re-clamps, places the knob, fires OnChange
    int Max() const;
    void setMax(int value); // as setMin
    int Position() const;
    void setPosition(int value); // clamps, places the knob, fires nothing
    int Frequency() const;
    void setFrequency(int value);
    bool FocusOnClick() const;
    void setFocusOnClick(bool value);
    int nBigTicks() const;
    void setnBigTicks(int value);
    TTrackBarOrientation Orientation() const;
    void setOrientation(TTrackBarOrientation value); // loads the default knob, fires OnChange
    TTickMark TickMarks() const;
    void setTickMarks(TTickMark value); // fires OnChange
    const QImage& KnobGlyph() const; // enabled picture in the left half, disabled in the right
    void setKnobGlyph(const QImage& picture); // a null image loads the default; fires OnChange
    // Loads a picture into the slider's bitmap without the write action (as stored form
    // data does): no resize, no notification.
    void loadKnobGlyph(const QImage& picture);
    // Assigns the properties in their declared order, as stored form data does once the
    // bounds are set: the order decides where the knob ends up and which writes notify.
    void applySettings(const TTrackSliderSettings& settings);

    // TabStop: on = Qt::TabFocus, off = Qt::NoFocus. A click never focuses the slider through
    // Qt's own click focus; the slider takes the focus itself when FocusOnClick is set.
    void setTabStop(bool value);

    TSliderKnob* knob() const;
    int Travel() const;
    int TrackCenter() const;
    void ChangePosition(int value); // Position write, then OnChange always
    void MoveToPixel(int p);

    // Paints the track (ticks, groove, focus frame) over the parent's background as a repaint
    // of `area` does: an area within the knob lane skips the ticks. paintEvent uses it with
    // its own rectangle; the painter is not clipped here.
    void paintTrack(QPainter& painter, const QRect& area) const;

signals:
    void OnChange(TTrackSlider* Sender);
    void OnRelease(TTrackSlider* Sender);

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
    friend class TSliderKnob;

    void UpdateTravel();
    void TrackStep(int X, int Y);
    void RepeatTick();
    void DrawTick(QPainter& painter, int a, int b, int len) const;
    void changePositionClamped(qint64 value); // ChangePosition with a value beyond 32 bits
    void takeFocusOnClick();
    void endPointerMove(); // a press or drag whose release can no longer arrive
    bool vertical() const { return m_Orientation == trVertical; }

    TSliderKnob* Knob;
    QTimer* RepeatTimer; // 50 ms; runs only while the left button is held after a track press
    int LastMouseX = 0; // last pointer position reported to the slider, slider coordinates
    int LastMouseY = 0;
    int m_Travel = 0; // pixels over which the knob's leading edge moves from Min to Max
    bool KeyMovePending = false; // a key moved the slider and its release is not reported yet
    QImage m_KnobGlyph;
    int m_LineSize = 10;
    int m_PageSize = 100;
    int m_Min = 0;
    int m_Max = 1000;
    int m_Position = 0;
    int m_Frequency = 50; // value distance between two ticks
    bool m_FocusOnClick = true;
    int m_nBigTicks = 3; // big ticks between the two end ticks
    TTrackBarOrientation m_Orientation = trVertical;
    TTickMark m_TickMarks = tmBoth;
};

// The loading gauge: a frame, a black trough filled from the left in Color, and a centred
// text (the percentage). A Position write draws at once.
class TRedGauge : public QWidget {
    Q_OBJECT
public:
    explicit TRedGauge(QWidget* parent = nullptr);

    QString Text() const;
    void setText(const QString& value);
    int Position() const;
    void setPosition(int value); // clamps, updates the percentage, draws at once
    int Max() const;
    void setMax(int value);
    QColor Color() const;
    void setColor(const QColor& value);
    bool ShowPercentage() const;
    void setShowPercentage(bool value); // empties Text

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawBar(QPainter& painter);

    QString m_Text;
    int m_Position = 0; // 0..Max
    int m_Max = 100; // amount of a full bar; 0 is taken as 1 when drawing
    QColor m_Color = QColor(255, 0, 0);
    bool m_ShowPercentage = true;
};
