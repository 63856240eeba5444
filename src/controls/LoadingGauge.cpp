// LoadingGauge: the loading gauge. Percentages and fill widths use 64-bit products, so file
// sizes of hundreds of millions of bytes give exact results.

#include "controls/LoadingGauge.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

LoadingGauge::LoadingGauge(QWidget* parent)
    : QWidget(parent)
{
    // Opaque: a value write during a load repaints the gauge alone, nothing beneath it. The
    // few pixels outside its bevel get the background that would show there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f = font();
    f.setPointSize(10);
    f.setBold(true);
    setFont(f);
}

QString LoadingGauge::text() const { return m_text; }
void LoadingGauge::setText(const QString& value) { m_text = value; }
int LoadingGauge::value() const { return m_value; }

void LoadingGauge::setValue(int value)
{
    if (value < 0)
        value = 0;
    else if (value > m_maximum)
        value = m_maximum;
    m_value = value;
    if (m_showPercentage) {
        // A maximum of 0 counts as 1, as the drawing takes it.
        const qint64 max = m_maximum == 0 ? 1 : m_maximum;
        m_text = QString::number(qint64(value) * 100 / max) + QLatin1Char('%');
    }
    // At once: the host's copy loop does not return to the event loop while loading. A write
    // that would draw the very pixels already shown draws nothing: a load writes every 128
    // KiB, thousands of times for a large file, and the gauge shows only a few hundred states.
    if (!m_shown || m_shown->fill != fillWidth() || m_shown->text != m_text
        || m_shown->color != m_color)
        repaint();
}

int LoadingGauge::fillWidth() const
{
    const qint64 inner = width() - 6;
    const qint64 max = m_maximum == 0 ? 1 : m_maximum;
    // Kept within the trough even when maximum was lowered below the value after the last write.
    return int(std::clamp<qint64>(inner * m_value / max, 0, std::max<qint64>(inner, 0)));
}

int LoadingGauge::maximum() const { return m_maximum; }
void LoadingGauge::setMaximum(int value) { m_maximum = value; }
QColor LoadingGauge::color() const { return m_color; }
void LoadingGauge::setColor(const QColor& value) { m_color = value; }
bool LoadingGauge::showPercentage() const { return m_showPercentage; }

void LoadingGauge::setShowPercentage(bool value)
{
    m_showPercentage = value;
    m_text.clear();
}

void LoadingGauge::paintEvent(QPaintEvent*)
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
    const QColor background = palette().color(backgroundRole());
    painter.fillRect(QRect(W - 1, 0, 1, 1), background);
    painter.fillRect(QRect(0, H - 1, 1, 1), background);
    painter.fillRect(QRect(W - 2, 1, 1, H - 2), background);
    painter.fillRect(QRect(1, H - 2, W - 3, 1), background);
    drawBar(painter);
}

void LoadingGauge::hideEvent(QHideEvent*) { m_shown.reset(); }

void LoadingGauge::drawBar(QPainter& painter)
{
    if (m_maximum == 0)
        m_maximum = 1;
    const int W = width();
    const int H = height();
    const int inner = W - 6;
    const int fill = fillWidth();
    m_shown = Shown { fill, m_text, m_color };
    painter.fillRect(QRect(3, 4, fill, H - 7), m_color);
    painter.fillRect(QRect(3 + fill, 4, inner - fill, H - 7), Qt::black);

    const QFontMetrics metrics(font());
    const int tx = (W - metrics.horizontalAdvance(m_text) + 1) / 2;
    const int ty = (H - metrics.height()) / 2;
    const int baseline = ty + metrics.ascent();
    const QColor tint(std::min(m_color.red() + 144, 255), std::min(m_color.green() + 144, 255),
        std::min(m_color.blue() + 144, 255));
    // Plain pixels, as the bar's own: the text is exactly black, tint or bar colour, with no
    // blend that would change colour with the font the system happens to pick.
    QFont textFont = font();
    textFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(textFont);
    if (fill > 0) {
        painter.save();
        painter.setClipRect(QRect(3, 0, fill, H));
        painter.setPen(tint);
        painter.drawText(QPoint(tx + 1, baseline + 1), m_text);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(tx, baseline), m_text);
        painter.restore();
    }
    if (3 + fill < W) {
        painter.save();
        painter.setClipRect(QRect(3 + fill, 0, W - 3 - fill, H));
        painter.setPen(m_color);
        painter.drawText(QPoint(tx, baseline), m_text);
        painter.restore();
    }
}
