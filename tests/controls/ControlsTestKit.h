#pragma once
// Shared by the controls' tests: recognisable palette colours, a slider set up as a host sets
// it up, pixel reading and pointer input that lands where Qt's hit test would send it.

#include "controls/LoadingGauge.h"
#include "controls/SliderDesigns.h"
#include "controls/SliderKnob.h"
#include "controls/KnobSlider.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>

#include <utility>

namespace kit {

// Colours no style would choose, so a pixel tells which role painted it.
inline const QColor kWindow(0x40, 0x80, 0xC0); // the parent's background
inline const QColor kDark(0x80, 0x20, 0x20); // button shadow
inline const QColor kLight(0xF0, 0xE0, 0x10); // button highlight
inline const QColor kShadow(0x10, 0x10, 0x60); // 3-D dark shadow
inline const QColor kButton(0x90, 0x90, 0x30); // button face

// Call from initTestCase: own configuration folder, known palette.
inline void setUpEnvironment(const testsupport::TempDir& config)
{
    qputenv("XDG_CONFIG_HOME", config.path().c_str());
    QPalette palette = QApplication::palette();
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        palette.setColor(group, QPalette::Window, kWindow);
        palette.setColor(group, QPalette::Dark, kDark);
        palette.setColor(group, QPalette::Light, kLight);
        palette.setColor(group, QPalette::Shadow, kShadow);
        palette.setColor(group, QPalette::Button, kButton);
    }
    QApplication::setPalette(palette);
}

using SliderSetup = SliderDesign;

// The main window's four sliders, and the audio CD mode's position slider: the position
// slider 213 pixels long with a tick every 37.
inline const SliderSetup kVolume = design::kVolumeSlider;
inline const SliderSetup kPan = design::kPanSlider;
inline const SliderSetup kFrequency = design::kRateSlider;
inline const SliderSetup kPosition = design::kPositionSlider;
inline const SliderSetup kCdPosition = [] {
    SliderSetup s = design::kPositionSlider;
    s.bounds.setWidth(213);
    s.settings.tickInterval = 37;
    return s;
}();

// The design's size and settings, placed at (4, 4) of its host.
inline KnobSlider* makeHostedSlider(QWidget* parent, SliderSetup s)
{
    s.bounds.moveTopLeft({ 4, 4 });
    return ::makeSlider(parent, s);
}

// As shown over its background (the parent's, for a plain parent), optionally with its
// children on top.
inline QImage render(QWidget* widget, bool withChildren = false)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QWidget::RenderFlags flags = QWidget::DrawWindowBackground;
    if (withChildren)
        flags |= QWidget::DrawChildren;
    widget->render(&image, QPoint(), QRegion(), flags);
    return image;
}

inline QColor pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// Where Qt's hit test sends a press at a slider point: the knob when the point lies on it.
inline std::pair<QWidget*, QPoint> hit(KnobSlider* slider, QPoint at)
{
    if (slider->knob()->geometry().contains(at))
        return { slider->knob(), at - slider->knob()->pos() };
    return { slider, at };
}

inline void press(KnobSlider* slider, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const auto [target, local] = hit(slider, at);
    QTest::mousePress(target, button, {}, local);
}

// The release goes to the widget that took the press (Qt's implicit grab).
inline void release(
    QWidget* grabber, KnobSlider* slider, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseRelease(grabber, button, {}, grabber->mapFromGlobal(slider->mapToGlobal(at)));
}

// A move with the button held, delivered to the widget that holds the grab.
inline void moveGrabbed(QWidget* grabber, KnobSlider* slider, QPoint at)
{
    QTest::mouseMove(grabber, grabber->mapFromGlobal(slider->mapToGlobal(at)));
}

} // namespace kit
