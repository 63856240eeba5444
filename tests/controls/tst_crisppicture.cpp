// Pictures on scaled screens: at whole scales every pixel is repeated and no colour is added,
// at fractional ones every pixel takes the same share of the screen; icons and knobs painted
// at a device pixel ratio of 2 are drawn so.

#include "controls/CrispPicture.h"
#include "controls/SliderDesigns.h"
#include "controls/SliderKnob.h"

#include <QIcon>
#include <QPainter>
#include <QSet>
#include <QTest>

#include <cmath>

namespace {

QSet<QRgb> coloursOf(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x)
            colours.insert(argb.pixel(x, y));
    }
    return colours;
}

// A small picture whose every pixel tells a smoothed copy from a repeated one: a one-pixel
// checkerboard of two colours with a red cross.
QImage checkerWithCross()
{
    QImage picture(9, 7, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    for (int i = 0; i < 7; ++i)
        picture.setPixel(i + 1, i, qRgb(255, 0, 0));
    return picture;
}

// Every device pixel at `times` shows the picture pixel it lies on.
bool repeats(const QImage& scaled, const QImage& picture, int times)
{
    const QImage a = scaled.convertToFormat(QImage::Format_ARGB32);
    const QImage b = picture.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size() * times)
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x / times, y / times))
                return false;
        }
    }
    return true;
}

} // namespace

class TestCrispPicture : public QObject {
    Q_OBJECT

private slots:
    void wholeScalesRepeatEveryPixel_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("times");
        QTest::newRow("checker at 2") << checkerWithCross() << 2;
        QTest::newRow("checker at 3") << checkerWithCross() << 3;
        QTest::newRow("knob at 2") << QImage(QStringLiteral(":/knobs/SKnob.xpm")) << 2;
        QTest::newRow("flat knob at 4") << QImage(QStringLiteral(":/knobs/SKnobH.xpm")) << 4;
    }

    void wholeScalesRepeatEveryPixel()
    {
        QFETCH(QImage, picture);
        QFETCH(int, times);
        QVERIFY(!picture.isNull());
        const QImage scaled = scaledPicture(picture, picture.size() * times);
        QVERIFY(repeats(scaled, picture, times));

        const QPixmap pixmap = crispPixmap(picture, times);
        QCOMPARE(pixmap.devicePixelRatio(), qreal(times));
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), picture.size());
        QVERIFY(repeats(pixmap.toImage(), picture, times));

        // The icon a style asks for, by size and by painting into a scaled surface.
        const QIcon icon = crispIcon(picture);
        const QPixmap asked = icon.pixmap(picture.size(), qreal(times));
        QCOMPARE(asked.devicePixelRatio(), qreal(times));
        QVERIFY(repeats(asked.toImage(), picture, times));
        QImage surface(picture.size() * times, QImage::Format_ARGB32);
        surface.setDevicePixelRatio(times);
        surface.fill(Qt::transparent);
        QPainter painter(&surface);
        icon.paint(&painter, QRect(QPoint(0, 0), picture.size()));
        painter.end();
        surface.setDevicePixelRatio(1);
        QVERIFY(repeats(surface, picture, times));
    }

    void fractionalScalesSpreadEvenly_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2.5") << 2.5;
        QTest::newRow("1.25") << 1.25;
    }

    // Black and white columns one pixel wide: where each pair of them lands, the black covers
    // half, whatever the pair's place; nearest neighbour gives some pairs more.
    void fractionalScalesSpreadEvenly()
    {
        QFETCH(double, ratio);
        QImage stripes(16, 1, QImage::Format_RGB32);
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, 0, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const int width = int(std::lround(stripes.width() * ratio));
        const QImage scaled = scaledPicture(stripes, QSize(width, 1));
        QCOMPARE(scaled.size(), QSize(width, 1));
        // A run of device pixels that holds a whole number of pairs: its ink is that of the
        // pairs, within one pixel's rounding.
        const double pair = 2 * ratio;
        const int run = int(std::lround(pair * (pair == std::floor(pair) ? 1 : 2)));
        for (int from = 0; from + run <= width; from += run) {
            double ink = 0;
            for (int x = from; x < from + run; ++x)
                ink += 1.0 - qRed(scaled.pixel(x, 0)) / 255.0;
            QVERIFY2(std::abs(ink - run / 2.0) < 0.1,
                qPrintable(QStringLiteral("pixels %1..%2 hold %3 of black, not %4")
                               .arg(from)
                               .arg(from + run - 1)
                               .arg(ink)
                               .arg(run / 2.0)));
        }
    }

    // The knob painted into a surface of ratio 2 is its picture's enabled half, pixel for
    // pixel doubled.
    void knobAtRatioTwo()
    {
        QWidget parent;
        KnobSlider* slider = makeSlider(&parent, design::kVolumeSlider);
        SliderKnob* knob = slider->knob();
        const QImage glyph = slider->knobGlyph();
        const QImage half = glyph.copy(0, 0, knob->width(), knob->height());
        QImage surface(knob->size() * 2, QImage::Format_RGB32);
        surface.setDevicePixelRatio(2);
        knob->render(&surface);
        surface.setDevicePixelRatio(1);
        QVERIFY(repeats(surface, half, 2));
        QVERIFY(coloursOf(surface) == coloursOf(half));
    }
};

QTEST_MAIN(TestCrispPicture)
#include "tst_crisppicture.moc"
