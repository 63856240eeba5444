#pragma once
// Where the window opens: the stored position while the screens show the whole window;
// otherwise as far into one screen as it fits (after a monitor was removed or rearranged, or
// on a screen scaled so much that the window no longer fits where it was).

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The width of title bar that must lie on one screen for the user to drag the window.
constexpr int kTitleGrip = 40;

// stored is the window's outer top-left, outer its outer size, titleHeight the height of its
// title bar, areas the screens' available areas. The stored position is kept exactly when
// the areas together cover the whole window. Otherwise the window moves into the area that
// holds a piece of its title bar kTitleGrip wide (or the whole bar, when narrower) at full
// height, else into the nearest area: as far in as fits, its top-left corner first when the
// window is larger, so its title bar stays reachable. No areas: stored.
QPoint reachablePosition(QPoint stored, QSize outer, int titleHeight, const QList<QRect>& areas);

// Whether programs place their own windows on this Qt platform and learn where they are.
// Wayland keeps both to the compositor (a window there reads as lying at 0,0 less its frame),
// and the single-screen full-screen platforms have one place only: there the stored position
// is neither applied nor overwritten.
bool platformPlacesWindows(const QString& platformName);
bool platformPlacesWindows(); // the running application's platform
