#pragma once
// The program's own controls: the track slider with its knob, and the progress gauge.
// The public interface below is what the rest of the program uses; keep it stable.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class QTimer;
class TTrackSlider;

enum TTrackBarOrientation : uint8_t { trHorizontal = 0, trVertical = 1 };
enum TTickMark : uint8_t { tmBottomRight = 0, tmTopLeft = 1, tmBoth = 2 };

// The knob: a child of its slider that never takes the focus.
class TSliderKnob : public QWidget {
    Q_OBJECT
public:
    explicit TSliderKnob(TTrackSlider* slider);
    void AdjustTop(int X, int Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TTrackSlider* slider() const;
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

    // TabStop is Qt's focus policy: on = Qt::StrongFocus, off = Qt::ClickFocus or none.
    void setTabStop(bool value);

    TSliderKnob* knob() const;
    int Travel() const;
    int TrackCenter() const;
    void ChangePosition(int value); // Position write, then OnChange always
    void MoveToPixel(int p);

signals:
    void OnChange(TTrackSlider* Sender);
    void OnRelease(TTrackSlider* Sender);

    // Implementation: events, painting and state are added by the controls' own code.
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
};
