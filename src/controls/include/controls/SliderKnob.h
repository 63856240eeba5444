#pragma once
// The track slider's knob.

#include <QWidget>

class TrackSlider;

// The knob: a child of its slider that never takes the focus.
class SliderKnob : public QWidget {
    Q_OBJECT
public:
    explicit SliderKnob(TrackSlider* slider);
    ~SliderKnob() override;
    void adjustTop(int X, int Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TrackSlider;
    TrackSlider* slider() const;
    void hidePointer();
    void showPointer();

    bool m_pointerHidden = false; // our override cursor is on the stack (a drag is under way)
};
