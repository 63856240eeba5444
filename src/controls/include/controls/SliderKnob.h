#pragma once
// The knob of a KnobSlider.

#include <QPixmap>
#include <QWidget>

class KnobSlider;

// The knob: a child of its slider that never takes the focus.
class SliderKnob : public QWidget {
    Q_OBJECT
public:
    explicit SliderKnob(KnobSlider* slider);
    ~SliderKnob() override;
    // Moves the slider's value so that the knob's grip lands under `pointer`, a point in the
    // knob's own coordinates.
    void dragTo(QPoint pointer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class KnobSlider;
    KnobSlider* slider() const;
    void hidePointer();
    void showPointer();

    bool m_pointerHidden = false; // our override cursor is on the stack (a drag is under way)
    // The shown half of the slider's picture at the screen's scale, and what it was made from.
    QPixmap m_shown;
    qint64 m_shownKey = 0;
    int m_shownOffset = 0;
    qreal m_shownRatio = 0;
};
