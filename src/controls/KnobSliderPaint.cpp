// KnobSlider's painting: etched ticks, the sunken groove and the focus frame over the
// parent's background, which Qt paints beneath the slider (the side areas and the lane).
// Told in (along, cross) coordinates: along = y on a vertical slider, x on a horizontal one.

#include "controls/KnobSlider.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

// System colours: the application palette's active group, whatever the slider's state.
QColor systemColor(QPalette::ColorRole role)
{
    return QGuiApplication::palette().color(QPalette::Active, role);
}

} // namespace

void KnobSlider::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintTrack(painter, event->rect());
}

void KnobSlider::drawTick(QPainter& painter, int a, int b, int len) const
{
    // |len| pixels from a start cross coordinate, toward larger coordinates for len > 0.
    auto line = [&](int start, int along, const QColor& color) {
        const int count = std::abs(len);
        const int from = len >= 0 ? start : start - count + 1;
        painter.fillRect(
            vertical() ? QRect(from, along, count, 1) : QRect(along, from, 1, count), color);
    };
    line(a - 1, b - 1, systemColor(QPalette::Dark));
    line(a, b, systemColor(QPalette::Light));
}

void KnobSlider::paintTrack(QPainter& painter, const QRect& area) const
{
    const bool vert = vertical();
    // A rectangle given as cross/along start and extent.
    auto band = [vert](int cross, int along, int crossLen, int alongLen) {
        return vert ? QRect(cross, along, crossLen, alongLen)
                    : QRect(along, cross, alongLen, crossLen);
    };
    const int c = trackCenter();
    const int travel = m_travel;

    const int areaFrom = vert ? area.left() : area.top();
    const int areaTo = (vert ? area.right() : area.bottom()) + 1; // exclusive
    const bool laneOnly = areaFrom >= c - 8 && areaTo <= c + 7;
    if (!laneOnly) {
        // N intervals, N + 1 ticks at 17 + i * travel div N; every P-th tick and the last
        // are big. Ticks that land on the same pixel are drawn once (big if any of them is),
        // which gives the same pixels as drawing each and keeps huge tick counts cheap.
        const qint64 range = qint64(m_maximum) - m_minimum;
        const qint64 n = m_tickInterval > 0 ? (range - 1) / m_tickInterval + 1 : 0;
        const qint64 period = m_bigTickEvery + 1 > 0 ? (n - 1) / (m_bigTickEvery + 1) + 1 : n + 1;
        const bool topLeft = m_tickMarks == TickSides::TopLeft || m_tickMarks == TickSides::Both;
        const bool bottomRight
            = m_tickMarks == TickSides::BottomRight || m_tickMarks == TickSides::Both;
        for (qint64 i = 0; n > 0 && i <= n;) {
            const qint64 offset = travel > 0 ? i * travel / n : 0;
            const qint64 last = travel > 0 ? std::min(n, ((offset + 1) * n - 1) / travel) : n;
            const bool big = last == n || i % period == 0 || last / period > i / period;
            const int length = big ? 7 : 4;
            const int t = 17 + int(offset);
            if (topLeft)
                drawTick(painter, c - 9, t, -length);
            if (bottomRight)
                drawTick(painter, c + 8, t, length);
            i = last + 1;
        }
    }

    // The groove: a pressed button face, cross c - 2 .. c + 1, along 14 .. travel + 19.
    const int grooveLength = travel + 6;
    if (grooveLength >= 2) {
        painter.fillRect(band(c - 2, 14, 4, grooveLength), systemColor(QPalette::Button));
        painter.fillRect(band(c - 1, 15, 1, grooveLength - 2), systemColor(QPalette::Dark));
        painter.fillRect(band(c - 1, 15, 2, 1), systemColor(QPalette::Dark));
        painter.fillRect(band(c - 2, 14, 1, grooveLength), systemColor(QPalette::Shadow));
        painter.fillRect(band(c - 2, 14, 4, 1), systemColor(QPalette::Shadow));
        painter.fillRect(band(c + 1, 14, 1, grooveLength), systemColor(QPalette::Light));
        painter.fillRect(band(c - 2, travel + 19, 4, 1), systemColor(QPalette::Light));
    }

    // The dotted focus frame on column 1, column Width - 2, row 0 and row Height - 1: every
    // other pixel inverted (white "difference" inverts what lies beneath).
    if (hasFocus()) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        const QColor dot(Qt::white);
        const int right = width() - 2;
        const int bottom = height() - 1;
        auto dotAt = [&](int x, int y) {
            if ((x + y) % 2 == 0)
                painter.fillRect(QRect(x, y, 1, 1), dot);
        };
        for (int x = 1; x <= right; ++x) {
            dotAt(x, 0);
            if (bottom > 0)
                dotAt(x, bottom);
        }
        for (int y = 1; y < bottom; ++y) {
            dotAt(1, y);
            if (right > 1)
                dotAt(right, y);
        }
        painter.restore();
    }
}
