#pragma once
// The main window's sliders as designed: each one's bounds in its group box and its settings.
// The window builds its sliders from these, and so do its tests and the controls demo.

#include "controls/KnobSlider.h"

#include <QRect>

struct SliderDesign {
    QRect bounds; // in the parent group box, pixels
    KnobSliderSettings settings;
};

namespace design {

// Hundredths of a dB, -5000..0; drawn inverted (full volume at the top).
inline const SliderDesign kVolumeSlider { { 16, 72, 41, 113 },
    { .singleStep = 50,
        .pageStep = 500,
        .minimum = -5000,
        .maximum = 0,
        .value = -5000,
        .tickInterval = 500,
        .bigTickEvery = 1,
        .orientation = SliderOrientation::Vertical,
        .tickMarks = TickSides::Both } };

// Balance, -10000 (left only) .. 10000 (right only).
inline const SliderDesign kPanSlider { { 4, 24, 65, 33 },
    { .singleStep = 500,
        .pageStep = 2500,
        .minimum = -10000,
        .maximum = 10000,
        .value = 0,
        .tickInterval = 2500,
        .bigTickEvery = 1,
        .orientation = SliderOrientation::Horizontal,
        .tickMarks = TickSides::BottomRight } };

// Playback rate in Hz, 100..100000; drawn inverted (fastest at the top).
inline const SliderDesign kRateSlider { { 16, 16, 41, 113 },
    { .singleStep = 100,
        .pageStep = 1000,
        .minimum = 100,
        .maximum = 100000,
        .value = 88915,
        .tickInterval = 10000,
        .bigTickEvery = 1,
        .orientation = SliderOrientation::Vertical,
        .tickMarks = TickSides::Both } };

// Position in the sound, 0..1000 of its length.
inline const SliderDesign kPositionSlider { { 8, 16, 145, 33 },
    { .singleStep = 5,
        .pageStep = 50,
        .minimum = 0,
        .maximum = 1000,
        .value = 0,
        .tickInterval = 50,
        .bigTickEvery = 3,
        .orientation = SliderOrientation::Horizontal,
        .tickMarks = TickSides::BottomRight } };

} // namespace design

// A new slider on parent as designed: bounds first, then the settings, whose order decides
// where the knob ends up.
KnobSlider* makeSlider(QWidget* parent, const SliderDesign& design);
