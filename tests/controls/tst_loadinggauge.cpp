// LoadingGauge: clamping and percentage text, fill columns, frame, text colours and clipping,
// opacity, drawing at once what changed.

#include "ControlsTestKit.h"

#include <QPaintEvent>

using namespace kit;

namespace {

// Counts the paint events on their way to a widget. As an event filter it sees each one before the
// widget does, and Qt drops the filter when the counter is destroyed, so a counter may live for a
// single loop pass.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False passes the event on, so the widget still paints as usual.
        return false;
    }
};

// The main window's gauge: 129 x 26, maximum 100, red, bold 13-pixel text.
void setUpGauge(LoadingGauge& gauge)
{
    // The pixel columns and rows checked below follow from this size; changing it moves every one
    // of them.
    gauge.resize(129, 26);
    QFont font = gauge.font();
    // A size in pixels keeps the text extent independent of the screen's resolution in dots per
    // inch.
    font.setPixelSize(13);
    font.setBold(true);
    gauge.setFont(font);
}

// Passes any shade from black to full red, so the smoothed edges of red letters on black count
// too. The tint (255, 144, 144) fails it.
bool isRedOnBlack(const QColor& c) { return c.green() == 0 && c.blue() == 0; }

} // namespace

class TestLoadingGauge : public QObject {
    Q_OBJECT

    testsupport::TempDir m_config;

private slots:
    void initTestCase() { setUpEnvironment(m_config); }

    void positionAndText_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("above max") << 100 << 150 << 100 << "100%";
        QTest::newRow("negative") << 100 << -5 << 0 << "0%";
        QTest::newRow("a third") << 3 << 1 << 1 << "33%";
        QTest::newRow("two thirds, truncated") << 3 << 2 << 2 << "66%";
        QTest::newRow("big file") << 800000000 << 600000000 << 600000000 << "75%";
        // INT_MAX / 2 is 1073741823, and 1073741823 * 100 / 2147483647 is just under 50, hence
        // "49%". The product does not fit in 32 bits.
        QTest::newRow("largest max, half") << INT_MAX << INT_MAX / 2 << INT_MAX / 2 << "49%";
        QTest::newRow("largest max, full") << INT_MAX << INT_MAX << INT_MAX << "100%";
        // The 5 is clamped against 0. Were the maximum already raised to 1 at the write, the
        // result would be 1 and "100%".
        QTest::newRow("max 0") << 0 << 5 << 0 << "0%";
    }

    void positionAndText()
    {
        QFETCH(int, max);
        QFETCH(int, written);
        LoadingGauge gauge;
        // The maximum goes first because setValue clamps to the one in force. With the gauge's
        // initial 100, a written 600000000 would end up as 100.
        gauge.setMaximum(max);
        gauge.setValue(written);
        QTEST(gauge.value(), "position");
        QTEST(gauge.text(), "text");
    }

    void showPercentage()
    {
        LoadingGauge gauge;
        setUpGauge(gauge);
        gauge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gauge));
        gauge.setShowPercentage(false);
        gauge.setText(QStringLiteral("loading"));
        // With the percentage off, a value write must leave the caller's own text alone.
        gauge.setValue(40);
        QCOMPARE(gauge.text(), QStringLiteral("loading"));

        // Both directions clear the text, and neither paints inside the call. Turning the
        // percentage on does not bring back "40%" by itself.
        for (bool value : { true, false }) {
            gauge.setText(QStringLiteral("x"));
            // Lets any paint still due from setText arrive before the counter is installed, so
            // that it is not counted below.
            QTest::qWait(10);
            PaintCounter paints(&gauge);
            gauge.setShowPercentage(value);
            QCOMPARE(gauge.text(), QString());
            QCOMPARE(paints.count, 0);
        }
    }

    // Width 129: the trough is columns 3..125, rows 4..22 take the fill.
    void fillColumns_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("lastColoured");
        // The trough has 123 columns; 123 * 50 / 100 is 61.5, cut to 61, and 61 columns from
        // column 3 end at 63.
        QTest::newRow("half") << 100 << 50 << 63;
        QTest::newRow("half of a big file") << 800000000 << 400000000 << 63;
        // Column 2 lies left of the trough, so the loop from 3 expects no red at all.
        QTest::newRow("empty") << 100 << 0 << 2;
        QTest::newRow("full") << 100 << 100 << 125;
        QTest::newRow("max 0 drawn as 1") << 0 << 0 << 2;
    }

    void fillColumns()
    {
        QFETCH(int, max);
        QFETCH(int, position);
        QFETCH(int, lastColoured);
        LoadingGauge gauge;
        setUpGauge(gauge);
        gauge.setShowPercentage(false); // no text in the way
        gauge.setMaximum(max);
        gauge.setValue(position);
        const QImage image = render(&gauge);
        const QColor red(255, 0, 0);
        for (int x = 3; x <= 125; ++x) {
            const QColor expected = x <= lastColoured ? red : QColor(Qt::black);
            // Rows 4 and 22 are the first and last that the fill covers; rows 3 and 23, checked
            // further down, stay black even when the gauge is full.
            QCOMPARE(pixel(image, x, 4), expected);
            QCOMPARE(pixel(image, x, 22), expected);
        }
        for (int x = 2; x <= 126; ++x) {
            QCOMPARE(pixel(image, x, 3), QColor(Qt::black));
            QCOMPARE(pixel(image, x, 23), QColor(Qt::black));
        }
        QCOMPARE(pixel(image, 2, 10), QColor(Qt::black));
        QCOMPARE(pixel(image, 126, 10), QColor(Qt::black));
        // After drawing, a maximum of 0 reads back as 1, which keeps the fill's division defined.
        if (max == 0)
            QCOMPARE(gauge.maximum(), 1);
    }

    // Checks the bevel by single pixels: dark lines on the top and left, a light line along the
    // bottom and right, and the two corners that neither reaches.
    void frame()
    {
        LoadingGauge gauge;
        setUpGauge(gauge);
        gauge.setShowPercentage(false);
        const QImage image = render(&gauge);
        const int w = 129;
        const int h = 26;
        QCOMPARE(pixel(image, 0, 1), kDark);
        QCOMPARE(pixel(image, 0, h - 2), kDark);
        QCOMPARE(pixel(image, w - 2, 0), kDark);
        QCOMPARE(pixel(image, 1, 1), kDark);
        QCOMPARE(pixel(image, w - 3, 1), kDark);
        QCOMPARE(pixel(image, 1, h - 3), kDark);
        QCOMPARE(pixel(image, 1, h - 1), kLight);
        QCOMPARE(pixel(image, w - 2, h - 1), kLight);
        QCOMPARE(pixel(image, w - 1, 1), kLight);
        QCOMPARE(pixel(image, w - 1, h - 1), kLight);
        // Outside the bevel: the background, which the gauge paints itself.
        for (QPoint p :
            { QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 2, 10), QPoint(10, h - 2) })
            QCOMPARE(pixel(image, p.x(), p.y()), kWindow);
    }

    // Opaque: every pixel is the gauge's own, so nothing beneath it is drawn during a load.
    void paintsEveryPixel()
    {
        LoadingGauge gauge;
        setUpGauge(gauge);
        gauge.setValue(40);
        // With this attribute Qt does not clear the area first, so a pixel the gauge skipped would
        // show whatever was there before.
        QVERIFY(gauge.testAttribute(Qt::WA_OpaquePaintEvent));
        QImage image(gauge.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        // Empty flags matter: the default ones make Qt draw the window background first, which
        // would cover the magenta and hide a gap.
        gauge.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QVERIFY2(pixel(image, x, y) != QColor(Qt::magenta),
                    qPrintable(QStringLiteral("(%1, %2) not painted").arg(x).arg(y)));
    }

    // maximum lowered below the value after the last write: the bar still stays in its trough.
    void fillStaysInTrough()
    {
        LoadingGauge gauge;
        setUpGauge(gauge);
        gauge.setShowPercentage(false);
        // The value is written before the maximum on purpose. Unlimited, 100 of 10 would give a
        // bar of 1230 columns, far past the 123 available.
        gauge.setValue(100);
        gauge.setMaximum(10);
        const QImage image = render(&gauge);
        QCOMPARE(pixel(image, 125, 10), QColor(255, 0, 0));
        QCOMPARE(pixel(image, 126, 10), QColor(Qt::black));
        QCOMPARE(pixel(image, 127, 10), kWindow);
        QCOMPARE(pixel(image, 128, 10), kLight);
    }

    // Over the fill the text is black with a light tint (255, 144, 144) below and right of
    // it; over the trough it is in the bar colour; the change happens exactly at the end of
    // the fill.
    void textColours()
    {
        LoadingGauge gauge;
        setUpGauge(gauge);
        const QRect trough(3, 4, 123, 19);

        gauge.setValue(0);
        QImage image = render(&gauge);
        int bright = 0;
        for (int y = trough.top(); y <= trough.bottom(); ++y)
            for (int x = trough.left(); x <= trough.right(); ++x) {
                const QColor c = pixel(image, x, y);
                QVERIFY(isRedOnBlack(c));
                bright += c.red() == 255;
            }
        // A threshold instead of an exact count, since the glyphs' shapes depend on the installed
        // font.
        QVERIFY(bright > 20);

        gauge.setValue(100);
        image = render(&gauge);
        int dark = 0;
        int tint = 0;
        for (int y = trough.top(); y <= trough.bottom(); ++y)
            for (int x = trough.left(); x <= trough.right(); ++x) {
                const QColor c = pixel(image, x, y);
                // Red below 64 picks out the black letters, as the fill around them has red 255.
                dark += c.red() < 64;
                tint += c == QColor(255, 144, 144);
            }
        QVERIFY(dark > 20);
        QVERIFY(tint > 5);

        // Half: "50%" straddles column 64, where the fill ends.
        gauge.setValue(50);
        image = render(&gauge);
        int leftDark = 0;
        int rightRed = 0;
        for (int y = 0; y < 26; ++y)
            for (int x = 3; x < 126; ++x) {
                const QColor c = pixel(image, x, y);
                // From column 64 on, green or blue would mean that the tint of the left half
                // leaked past the fill. The rows reach slightly beyond the trough to catch a leak
                // above or below it.
                if (x >= 64 && y >= 2 && y <= 23) {
                    QVERIFY2(isRedOnBlack(c), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                    rightRed += c.red() == 255 && y > 4 && y < 22;
                } else if (x < 64 && y >= 4 && y <= 22) {
                    leftDark += c.red() < 64;
                }
            }
        QVERIFY(leftDark > 5);
        QVERIFY(rightRed > 5);
    }

    // A value write paints before it returns when it changes what the gauge shows (fill,
    // text or colour), and paints nothing when the gauge already shows exactly that.
    void drawsAtOnceWhatChanged()
    {
        LoadingGauge gauge;
        setUpGauge(gauge);
        // A large maximum allows steps smaller than one percent and smaller than one fill column,
        // so the two can change separately.
        gauge.setMaximum(1000000);
        gauge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gauge));
        QTest::qWait(10);
        PaintCounter paints(&gauge);
        struct Step {
            const char* what;
            int value;
            bool paints;
        };
        // Fill columns are 123 * value / 1000000, cut: 300000 and 300100 both give 36 and "30%",
        // 304000 gives 37 and still "30%", 310000 gives 38 and "31%".
        const Step steps[] = {
            { "new percentage and fill", 300000, true },
            { "the same value", 300000, false },
            { "same percentage, same fill", 300100, false },
            { "next fill column, same percentage", 304000, true },
            { "next percentage", 310000, true },
        };
        for (const Step& step : steps) {
            const int before = paints.count;
            gauge.setValue(step.value);
            // No event loop runs between the write and this check, so a paint merely posted for
            // later would not be counted and the step would fail.
            QVERIFY2(paints.count == before + (step.paints ? 1 : 0), step.what);
        }
        gauge.setColor(QColor(0, 0, 255)); // shows at the next write, even an unchanged one
        // Taken after setColor, so the one paint expected belongs to the value write.
        const int before = paints.count;
        gauge.setValue(310000);
        QCOMPARE(paints.count, before + 1);
    }
};

QTEST_MAIN(TestLoadingGauge)
#include "tst_loadinggauge.moc"
