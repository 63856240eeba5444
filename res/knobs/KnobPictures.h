#pragma once
// Where the default knob pictures live among the program's resources.

#include <QString>

namespace knobs {

// "SKnob" (30 x 24, vertical sliders) or "SKnobH" (46 x 15, horizontal sliders); each holds
// the enabled picture in its left half and the disabled picture in its right half.
QString picturePath(bool horizontal);

} // namespace knobs
