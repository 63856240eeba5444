#pragma once
// What the window's two source files share: the font its layout was designed in.

#include <QFont>

// A sans font of `pixels` height; the window's captions and list use 11, the bold ones 13.
QFont pixelFont(int pixels, bool bold = false);
