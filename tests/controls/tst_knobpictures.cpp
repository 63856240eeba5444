// The default knob pictures: compiled in, reachable through sonavo_controls alone, and drawn
// to the design the slider's painting relies on.

#include "ControlsTestKit.h"

#include <QSet>

using namespace kit;

namespace {

// With white, these are the five colours a knob picture may hold; design() checks each pixel of it
// against them.
const QColor kBlack(0, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);

} // namespace

// One data-driven test, run once per orientation; both rows go through the same checks, so a new
// picture needs only a new row.
class TestKnobPictures : public QObject {
    Q_OBJECT

    testsupport::TempDir m_config;

private slots:
    void initTestCase() { setUpEnvironment(m_config); }

    void design_data()
    {
        QTest::addColumn<SliderOrientation>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("outlineColumns");
        QTest::addColumn<QList<int>>("outlineRows");
        // The outline and line coordinates count from the left edge of one half, and design() adds
        // the half's offset to them.
        QTest::addColumn<QRect>("valueLine"); // in the half
        // The half is 15 wide: the outline ends at column 13 and row 22, leaving column 14 and row
        // 23 outside it. The value line covers columns 2 to 11 of row 11.
        QTest::newRow("SKnob") << SliderOrientation::Vertical << QSize(30, 24)
                               << QList<int> { 0, 13 } << QList<int> { 0, 22 }
                               << QRect(2, 11, 10, 1);
        // Here the half is 23 wide and the outline reaches its last column, 22; only row 14 lies
        // below it. The value line is upright: column 11, rows 2 to 11.
        QTest::newRow("SKnobH") << SliderOrientation::Horizontal << QSize(46, 15)
                                << QList<int> { 0, 22 } << QList<int> { 0, 13 }
                                << QRect(11, 2, 1, 10);
    }

    // Loaded the way the program loads them: through a slider's default picture.
    void design()
    {
        QFETCH(SliderOrientation, orientation);
        QFETCH(QSize, size);
        QFETCH(QList<int>, outlineColumns);
        QFETCH(QList<int>, outlineRows);
        QFETCH(QRect, valueLine);
        KnobSlider slider;
        slider.resize(100, 100);
        slider.setOrientation(orientation);
        const QImage picture = slider.knobGlyph();
        QCOMPARE(picture.size(), size);
        // The picture holds two states side by side, so the knob is half as wide: 15 of 30, or 23
        // of 46.
        QCOMPARE(slider.knob()->size(), QSize(size.width() / 2, size.height()));

        const int half = size.width() / 2;
        // QColor::rgb() gives opaque values, so the alpha bits of each pixel are set below before
        // the lookup.
        const QSet<QRgb> palette { kBlack.rgb(), kGrey.rgb(), kSilver.rgb(),
            QColor(Qt::white).rgb(), kRed.rgb() };
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                QVERIFY2(palette.contains(picture.pixel(x, y) | 0xff000000u),
                    qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));

        for (int offset : { 0, half }) { // enabled half, disabled half
            // Outline columns stop at the last outline row, so the shadow row is left to its own
            // check.
            const int inner = outlineRows.last();
            for (int c : outlineColumns)
                for (int y = 0; y <= inner; ++y)
                    QCOMPARE(picture.pixelColor(offset + c, y), kBlack);
            for (int r : outlineRows)
                for (int x = 0; x <= outlineColumns.last(); ++x)
                    QCOMPARE(picture.pixelColor(offset + x, r), kBlack);
            // The shadow row below the outline alternates black and light grey.
            const int shadow = size.height() - 1;
            // Stopping one short keeps the comparison inside the half: the last column of one half
            // and the first of the next may be equal.
            for (int x = 0; x + 1 < half; ++x)
                QVERIFY(picture.pixelColor(offset + x, shadow)
                    != picture.pixelColor(offset + x + 1, shadow));

            // The line differs between the halves in colour alone, which is how the disabled knob
            // is told from the enabled one.
            const QColor line = offset == 0 ? kRed : kGrey;
            for (int y = valueLine.top(); y <= valueLine.bottom(); ++y)
                for (int x = valueLine.left(); x <= valueLine.right(); ++x)
                    QCOMPARE(picture.pixelColor(offset + x, y), line);
        }
        // Red only on the value line of the enabled half.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (picture.pixelColor(x, y) == kRed)
                    QVERIFY(x < half && valueLine.contains(x, y));
    }
};

QTEST_MAIN(TestKnobPictures)
#include "tst_knobpictures.moc"
