// KnobSlider's state and painting: geometry, clamping, which writes notify, knob pictures,
// ticks, groove, the lane-only repaint and the focus frame.

#include "ControlsTestKit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>

#include <functional>
#include <memory>

using namespace kit;

// The macro specialises a Qt template, so it has to stand outside every namespace.
Q_DECLARE_METATYPE(SliderDesign)

namespace {

// Collects the rectangles of the paint events a widget receives.
class PaintLog : public QObject {
public:
    // The filter sees events sent to this widget alone, not those of its children, so the knob's
    // own paints stay out of the log.
    explicit PaintLog(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRect> rects;

protected:
    // Returning false lets the event go on to the widget, which still paints as usual. The
    // rectangle kept is the bounding one: two separate dirty areas in one event are logged as a
    // single rectangle around both.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

// The cross-axis pixel of a tick line at along-axis coordinate `along`.
QColor at(const QImage& image, bool vertical, int along, int cross)
{
    // Swapping the coordinates here lets one tick check serve both orientations.
    return vertical ? pixel(image, cross, along) : pixel(image, along, cross);
}

} // namespace

// Most tests put a slider with a ready setup on a host widget and compare its geometry, its
// signals or its rendered pixels with fixed numbers. The expected coordinates are those of the
// slider, so a change of margin, knob size or lane width has to be carried through the tables of
// geometry, ticks, groove and repaint together.
class TestKnobSlider : public QObject {
    Q_OBJECT

    testsupport::TempDir m_config;

private slots:
    // Qt Test calls this once, before the first test; the directory is a member so that it lasts
    // until the whole run is over.
    void initTestCase() { setUpEnvironment(m_config); }

    void geometry_data()
    {
        QTest::addColumn<SliderSetup>("setup");
        QTest::addColumn<int>("travel");
        QTest::addColumn<int>("center");
        QTest::addColumn<QRect>("knob");
        // Changes a copy, so the shared setup keeps its value for the other rows.
        auto position = [](int value) {
            SliderSetup s = kPosition;
            s.settings.value = value;
            return s;
        };
        // The slider is 145 long and the knob 23, with 5 pixels free at each end: 145 - 23 - 10
        // leaves a travel of 112. Value 500 of 1000 puts the knob at 5 + 500 * 112 / 1000 = 61.
        QTest::newRow("position 500") << position(500) << 112 << 13 << QRect(61, 5, 23, 15);
        QTest::newRow("position 0") << position(0) << 112 << 13 << QRect(5, 5, 23, 15);
        QTest::newRow("position 1000") << position(1000) << 112 << 13 << QRect(117, 5, 23, 15);
        QTest::newRow("volume at min") << kVolume << 80 << 21 << QRect(13, 5, 15, 24);
        SliderSetup loud = kVolume;
        loud.settings.value = 0;
        // A vertical slider has its minimum at the top: at the maximum the knob lies the full
        // travel of 80 lower, at 5 + 80 = 85.
        QTest::newRow("volume at max") << loud << 80 << 21 << QRect(13, 85, 15, 24);
        // Half of the travel of 32 is 16, so the knob starts at 5 + 16 = 21.
        QTest::newRow("pan centre") << kPan << 32 << 13 << QRect(21, 5, 23, 15);
        // (88915 - 100) * 80 div 99900 = 71
        QTest::newRow("frequency") << kFrequency << 80 << 21 << QRect(13, 76, 15, 24);
        QTest::newRow("cd position") << kCdPosition << 180 << 13 << QRect(5, 5, 23, 15);
        SliderSetup topLeft = kVolume;
        topLeft.settings.tickMarks = TickSides::TopLeft;
        // Ticks on the left push the lane 3 pixels to the right: the centre goes from 21 to 24 and
        // the knob from 13 to 16, while the travel stays.
        QTest::newRow("ticks top/left") << topLeft << 80 << 24 << QRect(16, 5, 15, 24);
    }

    void geometry()
    {
        QFETCH(SliderSetup, setup);
        QWidget host;
        KnobSlider* slider = makeHostedSlider(&host, setup);
        // QTEST compares with the named column of the current data row, so the expected values
        // need no QFETCH.
        QTEST(slider->travel(), "travel");
        QTEST(slider->trackCenter(), "center");
        QTEST(slider->knob()->geometry(), "knob");
    }

    void clamping_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("expected");
        QTest::newRow("above max") << 0 << 1000 << 1500 << 1000;
        QTest::newRow("below min") << 0 << 1000 << -3 << 0;
        // With the minimum above the maximum no value satisfies both limits; the maximum wins,
        // whatever was written.
        QTest::newRow("inverted range, inside") << 10 << 5 << 7 << 5;
        QTest::newRow("inverted range, low") << 10 << 5 << -100 << 5;
        QTest::newRow("inverted range, high") << 10 << 5 << 100 << 5;
        // The width of this range does not fit into an int, so the knob's place has to be worked
        // out in a wider type. The check of the knob's x at the end of clamping() would show an
        // overflow.
        QTest::newRow("full int range") << INT_MIN << INT_MAX << INT_MAX << INT_MAX;
    }

    void clamping()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, written);
        QWidget host;
        SliderSetup s = kPosition;
        s.settings.minimum = min;
        s.settings.maximum = max;
        s.settings.value = min;
        KnobSlider* slider = makeHostedSlider(&host, s);
        slider->setValue(written);
        QTEST(slider->value(), "expected");
        // The knob stays on the travel, whatever the range.
        QVERIFY(slider->knob()->x() >= 5 && slider->knob()->x() <= slider->travel() + 5);
    }

    // Host writes after changed is connected: which notify, and how often.
    void notifications()
    {
        struct Case {
            const char* name;
            std::function<void(KnobSlider*)> write;
            int changes;
        };
        // The rule the table fixes: setValue() is silent even when the value changes, while the
        // range, orientation, tick side and knob picture setters notify even when nothing changes.
        // A maximum that also clamps the value from 500 to 100 still gives one signal, not two.
        // changeValue() notifies for an equal value, where setValue() does not.
        const Case cases[] = {
            { "Position", [](KnobSlider* s) { s->setValue(300); }, 0 },
            { "Position unchanged", [](KnobSlider* s) { s->setValue(s->value()); }, 0 },
            { "Min unchanged position", [](KnobSlider* s) { s->setMinimum(0); }, 1 },
            { "Max unchanged position", [](KnobSlider* s) { s->setMaximum(1000); }, 1 },
            { "Max clamps", [](KnobSlider* s) { s->setMaximum(100); }, 1 },
            { "Orientation",
                [](KnobSlider* s) { s->setOrientation(SliderOrientation::Horizontal); }, 1 },
            { "TickMarks", [](KnobSlider* s) { s->setTickMarks(TickSides::TopLeft); }, 1 },
            { "KnobGlyph", [](KnobSlider* s) { s->setKnobGlyph(QImage()); }, 1 },
            { "loadKnobGlyph", [](KnobSlider* s) { s->loadKnobGlyph(s->knobGlyph()); }, 0 },
            { "Frequency", [](KnobSlider* s) { s->setTickInterval(20); }, 0 },
            { "bigTickEvery", [](KnobSlider* s) { s->setBigTickEvery(2); }, 0 },
            { "singleStep and pageStep",
                [](KnobSlider* s) {
                    s->setSingleStep(1);
                    s->setPageStep(2);
                },
                0 },
            { "ChangePosition", [](KnobSlider* s) { s->changeValue(s->value()); }, 1 },
        };
        // Each case gets a new slider, so no write sees the effects of an earlier one.
        for (const Case& c : cases) {
            QWidget host;
            SliderSetup setup = kPosition;
            setup.settings.value = 500;
            KnobSlider* slider = makeHostedSlider(&host, setup);
            // The spies are attached after the setup has been applied, so only the signals of the
            // write under test are counted.
            QSignalSpy changes(slider, &KnobSlider::changed);
            QSignalSpy releases(slider, &KnobSlider::released);
            c.write(slider);
            QVERIFY2(changes.count() == c.changes, c.name);
            QVERIFY2(releases.isEmpty(), c.name);
            if (c.changes > 0)
                QVERIFY2(changes.first().first().value<KnobSlider*>() == slider, c.name);
        }
    }

    // Settings the program never uses still paint and take input without a division by zero,
    // an overflow or a hang (one tick per pixel at most is drawn for a huge tick count).
    void degenerateSettings_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("bigTicks");
        QTest::addColumn<int>("length");
        // An empty range, which would be a zero divisor when a value is turned into a pixel.
        QTest::newRow("Max = Min") << 7 << 7 << 50 << 3 << 145;
        QTest::newRow("Frequency 0") << 0 << 1000 << 0 << 3 << 145;
        QTest::newRow("negative Frequency") << 0 << 1000 << -5 << 3 << 145;
        QTest::newRow("bigTickEvery -1") << 0 << 1000 << 50 << -1 << 145;
        QTest::newRow("bigTickEvery -7") << 0 << 1000 << 50 << -7 << 145;
        // The range holds 4294967295 intervals of 1, far more than the 112 pixels of travel, so a
        // loop over every tick would seem to hang.
        QTest::newRow("full int range, tick per value") << INT_MIN << INT_MAX << 1 << 3 << 145;
        // 33 is the knob's 23 plus the two margins of 5, so nothing is left to move along and a
        // pixel cannot be divided by the travel.
        QTest::newRow("travel 0") << 0 << 1000 << 50 << 3 << 33;
        // Below the knob's own 23 pixels the plain subtraction gives a negative travel: 20 - 23 -
        // 10 = -13.
        QTest::newRow("shorter than the knob") << 0 << 1000 << 50 << 3 << 20;
    }

    void degenerateSettings()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, frequency);
        QFETCH(int, bigTicks);
        QFETCH(int, length);
        QWidget host;
        SliderSetup setup = kPosition;
        // Changes the length alone; the height, and with it the lane's place, stays as in the
        // position setup.
        setup.bounds.setWidth(length);
        setup.settings.minimum = min;
        setup.settings.maximum = max;
        setup.settings.value = min;
        setup.settings.tickInterval = frequency;
        setup.settings.bigTickEvery = bigTicks;
        setup.settings.pageStep = INT_MAX; // page steps beyond 32 bits
        KnobSlider* slider = makeHostedSlider(&host, setup);
        // Painting is part of the test although its result is dropped: the divisions by range,
        // tick interval and travel have to survive it.
        render(slider, true);
        press(slider, QPoint(length - 1, 30));
        release(slider, slider, QPoint(length - 1, 30));
        // The value is checked after every key, not just at the end, since a wrapped step could be
        // brought back into range by the next one. The second PageDown starts from wherever the
        // first one left the value.
        for (int code : { Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Insert, Qt::Key_PageUp }) {
            QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
            QApplication::sendEvent(slider, &event);
            QVERIFY(slider->value() >= min && slider->value() <= max);
        }
        // Far past the end of every length in the table, so the pixel has to be limited before or
        // after it becomes a value.
        slider->moveToPixel(1000);
        QVERIFY(slider->value() >= min && slider->value() <= max);
    }

    void knobPictures()
    {
        QWidget host;
        KnobSlider* slider = makeHostedSlider(&host, kVolume);
        QCOMPARE(slider->knobGlyph().size(), QSize(30, 24));
        QCOMPARE(slider->knob()->size(), QSize(15, 24));

        QImage custom(40, 10, QImage::Format_RGB32);
        custom.fill(Qt::green);
        // Setting a picture resizes the knob to half the picture's width and its full height: 40
        // by 10 gives 20 by 10.
        slider->setKnobGlyph(custom);
        QCOMPARE(slider->knob()->size(), QSize(20, 10));

        // Loading a designed picture changes the picture but not the knob's size.
        QImage stored(30, 30, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        slider->loadKnobGlyph(stored);
        QCOMPARE(slider->knobGlyph().size(), QSize(30, 30));
        QCOMPARE(slider->knob()->size(), QSize(20, 10));

        // Puts a custom picture back first, to show that a change of orientation replaces it with
        // the default picture of the new direction.
        slider->setKnobGlyph(custom);
        slider->setOrientation(SliderOrientation::Horizontal);
        QCOMPARE(slider->knobGlyph().size(), QSize(46, 15));
        QCOMPARE(slider->knob()->size(), QSize(23, 15));
        // Column 11 is the red value line of the horizontal default picture, so this tells the
        // right picture from any other of the same size.
        QCOMPARE(slider->knobGlyph().pixelColor(11, 5), QColor(255, 0, 0));
    }

    void ticks_data()
    {
        QTest::addColumn<SliderSetup>("setup");
        // The positions are along-axis coordinates of the highlight lines; the big column holds
        // indexes into that list, not coordinates.
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QList<int>>("big");
        // Tick i lies at 17 + i * 112 / 20, rounded down: tick 1 at 17 + 5 = 22, tick 2 at 17 + 11
        // = 28. Each is computed from the start, so the rounding does not add up and tick 20 lands
        // exactly at 129.
        QTest::newRow("position") << kPosition
                                  << QList<int> { 17, 22, 28, 33, 39, 45, 50, 56, 61, 67, 73, 78,
                                         84, 89, 95, 101, 106, 112, 117, 123, 129 }
                                  << QList<int> { 0, 5, 10, 15, 20 };
        // 28 intervals on a travel of 180, so the gaps are 6 or 7 pixels: tick 1 is at 17 + 6 =
        // 23, tick 4 at 17 + 25 = 42.
        QTest::newRow("cd position")
            << kCdPosition
            << QList<int> { 17, 23, 29, 36, 42, 49, 55, 62, 68, 74, 81, 87, 94, 100, 107, 113, 119,
                   126, 132, 139, 145, 152, 158, 164, 171, 177, 184, 190, 197 }
            << QList<int> { 0, 7, 14, 21, 28 };
        const QList<int> tenIntervals { 17, 25, 33, 41, 49, 57, 65, 73, 81, 89, 97 };
        QTest::newRow("volume") << kVolume << tenIntervals << QList<int> { 0, 5, 10 };
        // maximum - minimum is no multiple of tickInterval: still 10 intervals spread over the
        // travel.
        QTest::newRow("frequency") << kFrequency << tenIntervals << QList<int> { 0, 5, 10 };
        QTest::newRow("pan") << kPan << QList<int> { 17, 21, 25, 29, 33, 37, 41, 45, 49 }
                             << QList<int> { 0, 4, 8 };
    }

    void ticks()
    {
        QFETCH(SliderSetup, setup);
        QFETCH(QList<int>, positions);
        QFETCH(QList<int>, big);
        QWidget host;
        KnobSlider* slider = makeHostedSlider(&host, setup);
        const QImage image = render(slider);
        const bool vertical = setup.settings.orientation == SliderOrientation::Vertical;
        const int c = slider->trackCenter();
        const int alongSize = vertical ? setup.bounds.height() : setup.bounds.width();
        // Each side is excluded only by the setting for the opposite one, so any other value of
        // tickMarks expects ticks on both.
        const bool before = setup.settings.tickMarks != TickSides::BottomRight; // top or left ticks
        const bool after = setup.settings.tickMarks != TickSides::TopLeft;

        // The highlight lines start next to the lane: c + 8 after it, c - 9 before it.
        for (int side = 0; side < 2; ++side) {
            const bool wanted = side == 0 ? before : after;
            const int first = side == 0 ? c - 9 : c + 8;
            // Tick lines grow away from the lane, so the first side is followed towards smaller
            // coordinates.
            const int step = side == 0 ? -1 : 1;
            QList<int> found;
            // The scan covers the whole length of the slider, so ticks too many are found as well
            // as missing ones, and the side without ticks has to give an empty list.
            for (int along = 0; along < alongSize; ++along)
                if (at(image, vertical, along, first) == kLight)
                    found.append(along);
            QCOMPARE(found, wanted ? positions : QList<int>());
            for (int i = 0; wanted && i < positions.size(); ++i) {
                const int t = positions[i];
                // A big tick is 7 pixels long and a small one 4. The last pixel has to be lit and
                // the one after it has to be background, which pins the length from both sides.
                const int length = big.contains(i) ? 7 : 4;
                QCOMPARE(at(image, vertical, t, first + step * (length - 1)), kLight);
                QCOMPARE(at(image, vertical, t, first + step * length), kWindow);
                // The shadow line: one pixel earlier on both axes, same length.
                const int shadow = first - 1;
                // For the position slider, c = 13 puts the highlight of the first tick at column
                // 17 from row 21 and its shadow at column 16 from row 20.
                QCOMPARE(at(image, vertical, t - 1, shadow), kDark);
                QCOMPARE(at(image, vertical, t - 1, shadow + step * (length - 1)), kDark);
                QCOMPARE(at(image, vertical, t - 1, shadow + step * length), kWindow);
            }
        }
    }

    void groove()
    {
        QWidget host;
        SliderSetup setup = kPosition;
        setup.settings.value = 1000; // knob out of the way at the right end
        KnobSlider* position = makeHostedSlider(&host, setup);
        const QImage h = render(position);
        // Rows 11..14, columns 14..131; c = 13.
        QCOMPARE(pixel(h, 60, 11), kShadow);
        // The outer shadow runs along the left end as well as the top; the inner dark line starts
        // one pixel further in, at column 15.
        QCOMPARE(pixel(h, 14, 12), kShadow);
        QCOMPARE(pixel(h, 60, 12), kDark);
        QCOMPARE(pixel(h, 15, 13), kDark);
        QCOMPARE(pixel(h, 60, 13), kButton);
        QCOMPARE(pixel(h, 60, 14), kLight);
        QCOMPARE(pixel(h, 131, 12), kLight);
        // The pixels just outside both ends, 13 and 132, fix the groove's length.
        QCOMPARE(pixel(h, 13, 12), kWindow);
        QCOMPARE(pixel(h, 132, 12), kWindow);
        QCOMPARE(pixel(h, 60, 10), kWindow); // lane
        QCOMPARE(pixel(h, 60, 2), kWindow); // side area above
        QCOMPARE(pixel(h, 60, 30), kWindow); // side area below

        // The upright groove has the same four lines turned round, so left and top are the dark
        // sides and right and bottom the light ones.
        KnobSlider* volume = makeHostedSlider(&host, kVolume);
        const QImage v = render(volume);
        // Columns 19..22, rows 14..99; c = 21.
        QCOMPARE(pixel(v, 19, 50), kShadow);
        QCOMPARE(pixel(v, 20, 50), kDark);
        QCOMPARE(pixel(v, 21, 50), kButton);
        QCOMPARE(pixel(v, 22, 50), kLight);
        QCOMPARE(pixel(v, 21, 14), kShadow);
        QCOMPARE(pixel(v, 21, 15), kDark);
        QCOMPARE(pixel(v, 21, 99), kLight);
        QCOMPARE(pixel(v, 21, 100), kWindow);
    }

    // A repaint confined to the knob lane (rows 5..19 of the position slider) leaves the
    // ticks alone; one row more on either side repaints them all.
    void laneOnlyRepaint_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("ticksPainted");
        QTest::newRow("whole lane") << QRect(0, 5, 145, 15) << false;
        QTest::newRow("knob area") << QRect(61, 5, 23, 15) << false;
        QTest::newRow("one row above") << QRect(0, 4, 145, 16) << true;
        // The area is only 23 columns wide, yet ticks at columns 17 and 129 are expected: one row
        // below the lane is enough to draw every tick, not just those inside the area.
        QTest::newRow("one row below") << QRect(61, 5, 23, 16) << true;
        QTest::newRow("whole slider") << QRect(0, 0, 145, 33) << true;
    }

    void laneOnlyRepaint()
    {
        QFETCH(QRect, area);
        QFETCH(bool, ticksPainted);
        QWidget host;
        KnobSlider* slider = makeHostedSlider(&host, kPosition);
        QImage image(slider->size(), QImage::Format_RGB32);
        // A colour the slider does not use, so a pixel still magenta afterwards was not painted at
        // all.
        const QColor marker(Qt::magenta);
        image.fill(marker);
        {
            QPainter painter(&image); // unclipped: only the slider's own choice shows
            // Called directly instead of through a paint event, whose clipping would hide anything
            // drawn outside the area.
            slider->paintTrack(painter, area);
        }
        // Row 21 is c + 8, where the highlight of a tick below the lane starts; its shadow is one
        // pixel up and to the left.
        QCOMPARE(pixel(image, 17, 21), ticksPainted ? kLight : marker); // tick 0
        QCOMPARE(pixel(image, 16, 20), ticksPainted ? kDark : marker);
        QCOMPARE(pixel(image, 129, 26), ticksPainted ? kLight : marker); // end of tick 20
        QCOMPARE(pixel(image, 60, 12), kDark); // the groove is always drawn
        // The side areas and the lane are the parent's: the slider paints nothing there.
        QCOMPARE(pixel(image, 60, 2), marker);
        QCOMPARE(pixel(image, 60, 6), marker);
    }

    // Moving the knob of a shown slider asks only for lane repaints.
    void knobMoveRepaintsLane()
    {
        QWidget host;
        host.resize(200, 60);
        KnobSlider* slider = makeHostedSlider(&host, kPosition);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Attached only once the window is exposed, because the first paint covers the whole
        // slider and would break the row check.
        PaintLog log(slider);
        // Two moves in a row may be merged into one paint event; the joined rectangle is wider but
        // must keep to the same rows.
        slider->setValue(700);
        slider->setValue(100);
        QTRY_VERIFY(!log.rects.isEmpty());
        // The first event ends the wait above; this gives any later repaint time to arrive before
        // the rows are checked.
        QTest::qWait(20);
        for (const QRect& r : log.rects)
            QVERIFY2(r.top() >= 5 && r.bottom() <= 19,
                qPrintable(QStringLiteral("%1,%2 %3x%4")
                               .arg(r.x())
                               .arg(r.y())
                               .arg(r.width())
                               .arg(r.height())));
    }

    void focusFrame()
    {
        QWidget host;
        host.resize(200, 60);
        KnobSlider* slider = makeHostedSlider(&host, kPosition);
        auto* other = new QLineEdit(&host);
        other->setGeometry(160, 4, 30, 20);
        host.show();
        // Being exposed is not enough here: a widget reports focus only while its window is the
        // active one.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        const QColor inverted(255 - kWindow.red(), 255 - kWindow.green(), 255 - kWindow.blue());
        const int w = slider->width();
        const int h = slider->height();
        // The frame stands one pixel in from the left and right edges but on the very first and
        // last rows.
        auto onFrame = [&](int x, int y) {
            return (x == 1 || x == w - 2) || ((y == 0 || y == h - 1) && x >= 1 && x <= w - 2);
        };
        // Counts inverted pixels on and off the frame, and resets both counters itself, so it can
        // be called again with the same variables.
        auto dots = [&](const QImage& image, int& onLines, int& offLines) {
            onLines = offLines = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (pixel(image, x, y) == inverted)
                        ++(onFrame(x, y) ? onLines : offLines);
        };

        slider->setFocus();
        QTRY_VERIFY(slider->hasFocus());
        int onLines = 0;
        int offLines = 0;
        dots(render(slider), onLines, offLines);
        // For 145 by 33 this is 2 * 143 + 2 * 31 = 348 pixels, so between 139 and 208 dots pass.
        // The width of that band leaves open where the dotting starts and how it meets at the
        // corners.
        const int frameLength = 2 * (w - 2) + 2 * (h - 2);
        // Dotted: about every other pixel of the frame, nothing elsewhere.
        QVERIFY2(onLines >= frameLength * 2 / 5 && onLines <= frameLength * 3 / 5,
            qPrintable(QString::number(onLines)));
        QCOMPARE(offLines, 0);

        // Focus has to go to another widget for the slider to lose it in a window that stays
        // active.
        other->setFocus();
        QTRY_VERIFY(!slider->hasFocus());
        dots(render(slider), onLines, offLines);
        QCOMPARE(onLines, 0);
        QCOMPARE(offLines, 0);
    }

    // The knob shows its disabled half while the slider is disabled; the track is not
    // repainted for it.
    void disabledKnob()
    {
        QWidget host;
        host.resize(100, 140);
        KnobSlider* slider = makeHostedSlider(&host, kVolume);
        auto* other = new QLineEdit(&host); // holds the focus: no frame to take away
        other->setGeometry(50, 4, 40, 20);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QTest::qWait(50); // the first paints are done
        // The geometry is in the slider's coordinates, the same ones the paint log uses, so the
        // two can be compared directly.
        const QRect knob = slider->knob()->geometry();
        // Column 5 of row 11 is in the middle of the value line of the upright knob, the one spot
        // where the enabled and disabled halves are red and grey.
        const QPoint redLine = knob.topLeft() + QPoint(5, 11);

        const QImage enabled = render(slider, true);
        QCOMPARE(pixel(enabled, redLine.x(), redLine.y()), QColor(255, 0, 0));

        PaintLog log(slider);
        slider->setEnabled(false);
        QTest::qWait(30);
        // A repaint of the slider under the knob is allowed, and so is none at all: an empty log
        // passes this loop.
        for (const QRect& r : log.rects)
            QVERIFY2(knob.contains(r),
                qPrintable(QStringLiteral("%1,%2 %3x%4")
                               .arg(r.x())
                               .arg(r.y())
                               .arg(r.width())
                               .arg(r.height())));
        const QImage disabled = render(slider, true);
        QCOMPARE(pixel(disabled, redLine.x(), redLine.y()), QColor(128, 128, 128));
        // Same groove and ticks.
        for (int y = 0; y < enabled.height(); ++y)
            for (int x = 0; x < enabled.width(); ++x)
                if (!knob.contains(x, y) && enabled.pixel(x, y) != disabled.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("track changed at %1,%2").arg(x).arg(y)));

        // The way back is checked too, so a knob that stayed on its disabled half would be
        // noticed.
        slider->setEnabled(true);
        QCOMPARE(pixel(render(slider, true), redLine.x(), redLine.y()), QColor(255, 0, 0));
    }
};

// Creates the QApplication the widgets need before the test object runs.
QTEST_MAIN(TestKnobSlider)
#include "tst_knobslider.moc"
