// TRedGauge: the loading gauge. Percentages and fill widths use 64-bit products, so file
// sizes of hundreds of millions of bytes give exact results.

#include "controls/Slider.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

TRedGauge::TRedGauge(QWidget* parent)
    : QWidget(parent)
{
    // Not marked opaque: the few frame pixels the gauge never paints show the parent.
    QFont f = font();
    f.setPointSize(10);
    f.setBold(true);
    setFont(f);
}

QString TRedGauge::Text() const { return m_Text; }
void TRedGauge::setText(const QString& value) { m_Text = value; }
int TRedGauge::Position() const { return m_Position; }

void TRedGauge::setPosition(int value)
{
    if (value < 0)
        value = 0;
    else if (value > m_Max)
        value = m_Max;
    m_Position = value;
    if (m_ShowPercentage) {
        // A Max of 0 counts as 1, as the drawing takes it.
        const qint64 max = m_Max == 0 ? 1 : m_Max;
        m_Text = QString::number(qint64(value) * 100 / max) + QLatin1Char('%');
    }
    // At once: the host's copy loop does not return to the event loop while loading.
    repaint();
}

int TRedGauge::Max() const { return m_Max; }
void TRedGauge::setMax(int value) { m_Max = value; }
QColor TRedGauge::Color() const { return m_Color; }
void TRedGauge::setColor(const QColor& value) { m_Color = value; }
bool TRedGauge::ShowPercentage() const { return m_ShowPercentage; }

void TRedGauge::setShowPercentage(bool value)
{
    m_ShowPercentage = value;
    m_Text.clear();
}

void TRedGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int W = width();
    const int H = height();
    const QPalette& system = QGuiApplication::palette();
    const QColor shadow = system.color(QPalette::Active, QPalette::Dark);
    const QColor highlight = system.color(QPalette::Active, QPalette::Light);
    painter.fillRect(QRect(0, 1, 1, H - 2), shadow);
    painter.fillRect(QRect(0, 0, W - 1, 1), shadow);
    painter.fillRect(QRect(2, 1, W - 4, 1), shadow);
    painter.fillRect(QRect(1, 1, 1, H - 3), shadow);
    painter.fillRect(QRect(1, H - 1, W - 2, 1), highlight);
    painter.fillRect(QRect(W - 1, 1, 1, H - 1), highlight);
    painter.fillRect(QRect(2, 2, W - 4, H - 4), Qt::black);
    DrawBar(painter);
}

void TRedGauge::DrawBar(QPainter& painter)
{
    if (m_Max == 0)
        m_Max = 1;
    const int W = width();
    const int H = height();
    const qint64 inner = W - 6;
    // Kept within the trough even when Max was lowered below Position after the last write.
    const int fill
        = int(std::clamp<qint64>(inner * m_Position / m_Max, 0, std::max<qint64>(inner, 0)));
    painter.fillRect(QRect(3, 4, fill, H - 7), m_Color);
    painter.fillRect(QRect(3 + fill, 4, int(inner) - fill, H - 7), Qt::black);

    const QFontMetrics metrics(font());
    const int tx = (W - metrics.horizontalAdvance(m_Text) + 1) / 2;
    const int ty = (H - metrics.height()) / 2;
    const int baseline = ty + metrics.ascent();
    const QColor tint(std::min(m_Color.red() + 144, 255), std::min(m_Color.green() + 144, 255),
        std::min(m_Color.blue() + 144, 255));
    // Plain pixels, as the bar's own: the text is exactly black, tint or bar colour, with no
    // blend that would change colour with the font the system happens to pick.
    QFont textFont = font();
    textFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(textFont);
    if (fill > 0) {
        painter.save();
        painter.setClipRect(QRect(3, 0, fill, H));
        painter.setPen(tint);
        painter.drawText(QPoint(tx + 1, baseline + 1), m_Text);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(tx, baseline), m_Text);
        painter.restore();
    }
    if (3 + fill < W) {
        painter.save();
        painter.setClipRect(QRect(3 + fill, 0, W - 3 - fill, H));
        painter.setPen(m_Color);
        painter.drawText(QPoint(tx, baseline), m_Text);
        painter.restore();
    }
}
