// The CD button bar: its buttons and glyphs, and the one notice each click gives. What a
// click does is the CD playback's (tst_cdplayback).

#include "cd/CdButtonBar.h"

#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using Button = CdButtonBar::Button;

class TestCdButtonBar : public QObject {
    Q_OBJECT
private slots:
    void buttonsInOrderAcrossTheBar();
    void glyphsAreOwnAndDistinct();
    void aClickTellsItsButtonOnce_data();
    void aClickTellsItsButtonOnce();
    void neverEnablesOrDisablesItself();
};

// Adds up the widths so that each button must start where the one before it ends, without gap or
// overlap. With widths of 28 or 29 a sum of 169 takes six buttons, five of 28 and one of 29.
void TestCdButtonBar::buttonsInOrderAcrossTheBar()
{
    CdButtonBar bar;
    QCOMPARE(bar.size(), QSize(169, 25));
    int x = 0;
    for (Button b : CdButtonBar::kShown) {
        QToolButton* button = bar.button(b);
        QVERIFY(button);
        QCOMPARE(button->x(), x);
        QCOMPARE(button->height(), 25);
        QVERIFY(button->width() >= 28 && button->width() <= 29);
        x += button->width();
    }
    QCOMPARE(x, 169);
    // No further tool button may hide in the bar beyond those listed in kShown.
    QCOMPARE(bar.findChildren<QToolButton*>().size(), qsizetype(CdButtonBar::kShown.size()));
}

void TestCdButtonBar::glyphsAreOwnAndDistinct()
{
    CdButtonBar bar;
    QSet<QByteArray> seen;
    for (Button b : CdButtonBar::kShown) {
        // One fixed format makes the pixel bytes comparable between glyphs, and four bytes a pixel
        // leave no padding at the row ends.
        const QImage glyph
            = bar.button(b)->icon().pixmap(13, 11).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(glyph.size(), QSize(13, 11));
        int black = 0;
        for (int y = 0; y < glyph.height(); ++y) {
            // qRgb is opaque, so transparent pixels do not count even if their colour bits are
            // zero.
            for (int x = 0; x < glyph.width(); ++x)
                black += glyph.pixel(x, y) == qRgb(0, 0, 0);
        }
        QVERIFY2(black >= 20, "a glyph is drawn in black");
        seen.insert(
            QByteArray(reinterpret_cast<const char*>(glyph.constBits()), glyph.sizeInBytes()));
    }
    // Two glyphs with the same pixels would fall together in the set and leave it too small.
    QCOMPARE(seen.size(), int(CdButtonBar::kShown.size()));
}

void TestCdButtonBar::aClickTellsItsButtonOnce_data()
{
    QTest::addColumn<Button>("button");
    QTest::addColumn<int>("value"); // the number a handler compares
    QTest::newRow("Play") << Button::Play << 0;
    QTest::newRow("Pause") << Button::Pause << 1;
    QTest::newRow("Stop") << Button::Stop << 2;
    QTest::newRow("Next") << Button::Next << 3;
    QTest::newRow("Prev") << Button::Prev << 4;
    // The numbers have a gap after 4, so they cannot be taken from the position in the bar.
    QTest::newRow("Eject") << Button::Eject << 8;
}

void TestCdButtonBar::aClickTellsItsButtonOnce()
{
    QFETCH(Button, button);
    QFETCH(int, value);
    CdButtonBar bar;
    // Has to be connected before the click, as a spy records only what is emitted afterwards.
    QSignalSpy clicks(&bar, &CdButtonBar::cdButtonClicked);
    QTest::mouseClick(bar.button(button), Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(int(clicks[0][0].value<Button>()), value);
    // A click made by the program must give the same single notice.
    bar.click(button); // as the user makes it
    QCOMPARE(clicks.size(), 2);
    QCOMPARE(clicks[1][0].value<Button>(), button);
}

void TestCdButtonBar::neverEnablesOrDisablesItself()
{
    CdButtonBar bar;
    auto allEnabled = [&] {
        for (Button b : CdButtonBar::kShown) {
            if (!bar.button(b)->isEnabled())
                return false;
        }
        return true;
    };
    QVERIFY(allEnabled());
    for (Button b : CdButtonBar::kShown) {
        QTest::mouseClick(bar.button(b), Qt::LeftButton);
        // Checked after every click, since one button could switch off another.
        QVERIFY(allEnabled());
    }
}

QTEST_MAIN(TestCdButtonBar)
#include "tst_cdbuttonbar.moc"
