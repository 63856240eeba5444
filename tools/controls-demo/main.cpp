// Shows the four sliders as the main window uses them (the frequency slider disabled, the
// position slider focused) and three loading gauges. "--grab FILE" saves the window as a
// picture once it is shown and quits.

#include "controls/LoadingGauge.h"
#include "controls/SliderDesigns.h"
#include "controls/KnobSlider.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

// The parent owns the group and deletes it; bounds are in the parent's coordinates.
QGroupBox* box(QWidget* parent, const QString& title, const QRect& bounds)
{
    auto* group = new QGroupBox(title, parent);
    group->setGeometry(bounds);
    return group;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({ QStringLiteral("grab"), QStringLiteral("Save the window to <file>."),
        QStringLiteral("file") });
    // Handles --help and unknown options by ending the program here, before a window is made.
    options.process(app);

    // Created after the application and therefore destroyed before it, taking the groups, sliders
    // and gauges with it.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Sonavo controls"));
    QFont small = window.font();
    small.setPixelSize(11);
    window.setFont(small);
    window.setFixedSize(340, 330);

    QGroupBox* sound = box(&window, QStringLiteral("Volume / pan"), QRect(8, 8, 150, 200));
    makeSlider(sound, design::kVolumeSlider)->setValue(-1500);
    makeSlider(sound, design::kPanSlider);

    QGroupBox* rate = box(&window, QStringLiteral("Frequency"), QRect(166, 8, 74, 140));
    KnobSlider* frequency = makeSlider(rate, design::kRateSlider);
    frequency->setEnabled(false);

    QGroupBox* place = box(&window, QStringLiteral("Position"), QRect(8, 214, 165, 56));
    KnobSlider* position = makeSlider(place, design::kPositionSlider);
    position->setValue(350);

    QFont gaugeFont(QStringLiteral("sans"));
    gaugeFont.setPixelSize(13);
    gaugeFont.setBold(true);
    QGroupBox* loading = box(&window, QStringLiteral("Loading"), QRect(180, 154, 152, 168));
    const int percents[] = { 0, 33, 100 };
    for (int i = 0; i < 3; ++i) {
        auto* gauge = new LoadingGauge(loading);
        // Rows start at 20, 68 and 116, so the last gauge ends at 142, inside the 168 pixels of
        // its group.
        gauge->setGeometry(12, 20 + i * 48, 129, 26);
        gauge->setColor(QColor(255, 0, 0));
        gauge->setFont(gaugeFont);
        gauge->setMaximum(100);
        gauge->setValue(percents[i]);
    }

    window.show();
    window.activateWindow(); // without a window manager nobody else activates it
    // Focus shows only in an active window, so this follows show() and activateWindow().
    position->setFocus();

    const QString grab = options.value(QStringLiteral("grab"));
    if (!grab.isEmpty()) {
        // The delay lets the event loop lay out and paint the window first. The lambda's
        // references stay valid because main's locals live until exec() returns, and the timer is
        // tied to the window.
        QTimer::singleShot(300, &window, [&] {
            const bool saved = window.grab().save(grab);
            if (!saved)
                std::fprintf(stderr, "controls-demo: cannot write %s\n", qPrintable(grab));
            // Ends exec() with the exit code, so a calling script sees 1 when the picture could
            // not be written.
            app.exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
