#pragma once
// The loading gauge.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// The loading gauge: a frame, a black trough filled from the left in Color, and a centred
// text (the percentage). A value write draws at once, unless the gauge already shows exactly
// what it would draw. Opaque: it paints every pixel of its rectangle.
class LoadingGauge : public QWidget {
    Q_OBJECT
public:
    explicit LoadingGauge(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& value);
    int value() const;
    void setValue(int value); // clamps, updates the percentage, draws at once
    int maximum() const;
    void setMaximum(int value);
    QColor color() const;
    void setColor(const QColor& value);
    bool showPercentage() const;
    void setShowPercentage(bool value); // empties Text

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void drawBar(QPainter& painter);
    int fillWidth() const; // filled columns of the trough for the current value

    // What the last drawing showed; empty until drawn, and again once hidden.
    struct Shown {
        int fill;
        QString text;
        QColor color;
    };
    std::optional<Shown> m_shown;

    QString m_text;
    int m_value = 0; // 0..maximum
    int m_maximum = 100; // amount of a full bar; 0 is taken as 1 when drawing
    QColor m_color = QColor(255, 0, 0);
    bool m_showPercentage = true;
};
