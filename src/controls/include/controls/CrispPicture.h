#pragma once
// The program's pixel art on scaled screens: whole pixels repeated at whole scales, and
// spread evenly at fractional ones, never smoothed into new colours at a whole scale.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// `picture` at `deviceSize` pixels. A whole multiple of its size repeats every pixel
// (nearest neighbour, no colour that is not in the picture); any other size repeats it up to
// the next whole multiple and averages that down, so every picture pixel covers the same
// share of the screen rather than some one device pixel and others two.
QImage scaledPicture(const QImage& picture, QSize deviceSize);

// `picture` for a screen of `devicePixelRatio`, carrying that ratio, so it paints at the
// picture's own size in logical pixels.
QPixmap crispPixmap(const QImage& picture, qreal devicePixelRatio);

// An icon of one picture that draws it as scaledPicture does at whatever size and device pixel
// ratio a style asks for; disabled, it takes the style's disabled look of that.
QIcon crispIcon(const QImage& picture);
QIcon crispIcon(const QString& picturePath);
