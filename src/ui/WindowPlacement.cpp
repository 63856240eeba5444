#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QRegion>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Squared distance between two rectangles; 0 when they overlap or touch.
int64_t distanceSquared(const QRect& a, const QRect& b)
{
    const int64_t dx
        = std::max<int64_t>({ 0, int64_t(b.left()) - a.right(), int64_t(a.left()) - b.right() });
    const int64_t dy
        = std::max<int64_t>({ 0, int64_t(b.top()) - a.bottom(), int64_t(a.top()) - b.bottom() });
    return dx * dx + dy * dy;
}

} // namespace

QPoint reachablePosition(QPoint stored, QSize outer, int titleHeight, const QList<QRect>& areas)
{
    if (areas.isEmpty())
        return stored;
    // A window the screens show whole stays where it was, across screens too.
    const QRect window(stored, outer);
    QRegion screens;
    for (const QRect& area : areas)
        screens += area;
    if ((screens & window) == QRegion(window))
        return stored;

    // Else it moves into the screen that holds its title bar, or the nearest one.
    const QRect title(stored, QSize(outer.width(), titleHeight));
    const int grip = std::min(kTitleGrip, outer.width());
    const QRect* chosen = nullptr;
    for (const QRect& area : areas) {
        const QRect onScreen = title.intersected(area);
        if (onScreen.width() >= grip && onScreen.height() == titleHeight) {
            chosen = &area;
            break;
        }
    }
    if (!chosen) {
        int64_t best = std::numeric_limits<int64_t>::max();
        for (const QRect& area : areas) {
            const int64_t d = distanceSquared(title, area);
            if (d < best) {
                best = d;
                chosen = &area;
            }
        }
    }
    const QRect& a = *chosen;
    // Right and bottom edges first, so a window larger than the area keeps its top-left in.
    int x = std::min(stored.x(), a.left() + a.width() - outer.width());
    int y = std::min(stored.y(), a.top() + a.height() - outer.height());
    x = std::max(x, a.left());
    y = std::max(y, a.top());
    return { x, y };
}

bool platformPlacesWindows(const QString& platformName)
{
    // "wayland", "wayland-egl" and the other Wayland plugins' names.
    if (platformName.startsWith(QLatin1String("wayland")))
        return false;
    return platformName != QLatin1String("eglfs") && platformName != QLatin1String("linuxfb");
}

bool platformPlacesWindows() { return platformPlacesWindows(QGuiApplication::platformName()); }
