// The compiled-in pictures: present, at their fixed sizes and palettes, loadable by a
// target that links nothing but the resource library.

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>

namespace {

const QSet<QRgb>& vgaPalette()
{
    static const QSet<QRgb> palette = {
        qRgb(0, 0, 0),
        qRgb(128, 0, 0),
        qRgb(0, 128, 0),
        qRgb(128, 128, 0),
        qRgb(0, 0, 128),
        qRgb(128, 0, 128),
        qRgb(0, 128, 128),
        qRgb(192, 192, 192),
        qRgb(128, 128, 128),
        qRgb(255, 0, 0),
        qRgb(0, 255, 0),
        qRgb(255, 255, 0),
        qRgb(0, 0, 255),
        qRgb(255, 0, 255),
        qRgb(0, 255, 255),
        qRgb(255, 255, 255),
    };
    return palette;
}

// Opaque colours of the picture, with transparent pixels left out; counts pixels that are
// neither opaque nor fully transparent.
QSet<QRgb> opaqueColours(const QImage& image, int& halfTransparent)
{
    halfTransparent = 0;
    QSet<QRgb> colours;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            if (qAlpha(p) == 255)
                colours.insert(p);
            else if (qAlpha(p) != 0)
                ++halfTransparent;
        }
    return colours;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QDir::tempPath().toUtf8() + "/sonavo-tst-pictures");
    }
    void sizesAndPalettes_data();
    void sizesAndPalettes();
    void midiIconMasksWithRed();
    void wallpapersTileAndDiffer();
};

void TestPictures::sizesAndPalettes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sixteenColours");
    QTest::newRow("Icon") << "Icon" << QSize(32, 32) << true;
    QTest::newRow("StopButton") << "StopButton" << QSize(32, 32) << true;
    QTest::newRow("QuestionMark") << "QuestionMark" << QSize(9, 16) << true;
    QTest::newRow("MIDIIcon") << "MIDIIcon" << QSize(21, 13) << true;
    QTest::newRow("CdIcon") << "CdIcon" << QSize(32, 32) << true;
    QTest::newRow("Random") << "Random" << QSize(7, 11) << true;
    QTest::newRow("Loudspeaker") << "Loudspeaker" << QSize(21, 29) << true;
    QTest::newRow("WallP") << "WallP" << QSize(160, 160) << false;
    QTest::newRow("WallPS") << "WallPS" << QSize(160, 160) << false;
}

void TestPictures::sizesAndPalettes()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, sixteenColours);

    const QImage image(":/pictures/" + name + ".xpm");
    QVERIFY2(!image.isNull(), qPrintable(name));
    QCOMPARE(image.size(), size);
    int halfTransparent = 0;
    const QSet<QRgb> colours = opaqueColours(image, halfTransparent);
    QCOMPARE(halfTransparent, 0);
    QVERIFY(colours.size() > 1);
    if (sixteenColours) {
        for (QRgb c : colours)
            QVERIFY2(vgaPalette().contains(c), qPrintable(QString::number(c, 16)));
    } else {
        QVERIFY(colours.size() <= 256);
        QVERIFY(!image.hasAlphaChannel());
    }
}

void TestPictures::midiIconMasksWithRed()
{
    const QImage icon(":/pictures/MIDIIcon.xpm");
    QVERIFY(!icon.hasAlphaChannel());
    // Red surrounds the symbol: the corners are mask, the middle is drawn.
    QCOMPARE(icon.pixel(20, 12), qRgb(255, 0, 0));
    QCOMPARE(icon.pixel(20, 0), qRgb(255, 0, 0));
    QVERIFY(icon.pixel(6, 6) != qRgb(255, 0, 0));
}

void TestPictures::wallpapersTileAndDiffer()
{
    const QImage wall(":/pictures/WallP.xpm");
    const QImage sel(":/pictures/WallPS.xpm");
    QVERIFY(!wall.isNull() && !sel.isNull());

    // Rows are drawn with line (13 * row + y) mod 160, so the last line must flow into the
    // first as smoothly as any two neighbouring lines do.
    auto lineDistance = [](const QImage& image, int a, int b) {
        long sum = 0;
        for (int x = 0; x < 129; ++x) {
            const QRgb p = image.pixel(x, a), q = image.pixel(x, b);
            sum += std::abs(qGray(p) - qGray(q));
        }
        return sum;
    };
    for (const QImage* image : { &wall, &sel }) {
        long worst = 0;
        for (int y = 0; y + 1 < 160; ++y)
            worst = std::max(worst, lineDistance(*image, y, y + 1));
        QVERIFY(lineDistance(*image, 159, 0) <= worst);
    }

    // Ordinary rows are light (teal and olive text reads), selected rows dark (white reads).
    long wallGray = 0, selGray = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x) {
            wallGray += qGray(wall.pixel(x, y));
            selGray += qGray(sel.pixel(x, y));
        }
    QVERIFY(wallGray / (160 * 160) > 200);
    QVERIFY(selGray / (160 * 160) < 90);
}

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
