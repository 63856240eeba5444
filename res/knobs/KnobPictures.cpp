/*
 * Picks the default knob picture's resource path by slider orientation.
 */
#include "KnobPictures.h"

namespace knobs {

QString picturePath(bool horizontal)
{
    return horizontal ? QStringLiteral(":/knobs/SKnobH.xpm") : QStringLiteral(":/knobs/SKnob.xpm");
}

} // namespace knobs
