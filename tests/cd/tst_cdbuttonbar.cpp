// The CD button bar: its buttons and glyphs, and the notification before each default action.

#include "cd/CdButtonBar.h"
#include "cdaudio/DiscImage.h"
#include "support/TempDir.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <QToolButton>

using Button = CdButtonBar::Button;
using cdaudio::CdPlayer;
using cdaudio::Mode;

class TestCdButtonBar : public QObject {
    Q_OBJECT
private slots:
    void buttonsInOrderAcrossTheBar();
    void glyphsAreOwnAndDistinct();
    void notificationComesFirstAndCanCancel_data();
    void notificationComesFirstAndCanCancel();
    void pauseResumesWhilePaused();
    void neverEnablesOrDisablesItself();
    void anUnopenedPlayerIsAnError();
};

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
    for (Button hidden : { Button::Step, Button::Back, Button::Record })
        QVERIFY(!bar.button(hidden));
}

void TestCdButtonBar::glyphsAreOwnAndDistinct()
{
    CdButtonBar bar;
    QSet<QByteArray> seen;
    for (Button b : CdButtonBar::kShown) {
        const QImage glyph
            = bar.button(b)->icon().pixmap(13, 11).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(glyph.size(), QSize(13, 11));
        int black = 0;
        for (int y = 0; y < glyph.height(); ++y) {
            for (int x = 0; x < glyph.width(); ++x)
                black += glyph.pixel(x, y) == qRgb(0, 0, 0);
        }
        QVERIFY2(black >= 20, "a glyph is drawn in black");
        seen.insert(
            QByteArray(reinterpret_cast<const char*>(glyph.constBits()), glyph.sizeInBytes()));
    }
    QCOMPARE(seen.size(), int(CdButtonBar::kShown.size()));
}

void TestCdButtonBar::notificationComesFirstAndCanCancel_data()
{
    QTest::addColumn<Button>("button");
    QTest::addColumn<int>("value");
    QTest::addColumn<Mode>("after"); // mode after the default action, from Playing on track 2
    QTest::addColumn<int>("trackAfter");
    QTest::newRow("Play") << Button::Play << 0 << Mode::Playing << 2;
    QTest::newRow("Pause") << Button::Pause << 1 << Mode::Paused << 2;
    QTest::newRow("Stop") << Button::Stop << 2 << Mode::Stopped << 2;
    QTest::newRow("Next") << Button::Next << 3 << Mode::Playing << 3;
    QTest::newRow("Prev") << Button::Prev << 4 << Mode::Playing << 2;
    QTest::newRow("Eject") << Button::Eject << 8 << Mode::Open << 0;
}

void TestCdButtonBar::notificationComesFirstAndCanCancel()
{
    QFETCH(Button, button);
    QFETCH(int, value);
    QFETCH(Mode, after);
    QFETCH(int, trackAfter);
    testsupport::TempDir dir("sonavo-cdbar");
    const discimage::Image image
        = discimage::make(dir.path(), "bar", { { 150 }, { 150 }, { 150 } });
    CdPlayer player(CdPlayer::Output::Manual);
    player.open(image.path);
    CdButtonBar bar;
    bar.setPlayer(&player);

    for (bool cancel : { false, true }) {
        player.setStartPos(2);
        QVERIFY(player.play());
        discimage::render(player, 44100 * 3 / 2); // 1.5 s in, past the first-second rule
        QCOMPARE(player.mode(), Mode::Playing);
        std::vector<std::pair<int, Mode>> seen;
        auto c = connect(&bar, &CdButtonBar::cdButtonClicked, this, [&](Button b, bool& doDefault) {
            seen.push_back({ int(b), player.mode() });
            doDefault = !cancel;
        });
        QTest::mouseClick(bar.button(button), Qt::LeftButton);
        disconnect(c);
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen[0].first, value);
        QCOMPARE(seen[0].second, Mode::Playing); // the action had not run yet
        QCOMPARE(player.mode(), cancel ? Mode::Playing : after);
        QCOMPARE(cdaudio::tmsfTrack(player.position()), cancel ? 2 : trackAfter);
        if (player.mode() == Mode::Open)
            player.eject();
    }
}

void TestCdButtonBar::pauseResumesWhilePaused()
{
    testsupport::TempDir dir("sonavo-cdbar");
    CdPlayer player(CdPlayer::Output::Manual);
    player.open(discimage::make(dir.path(), "pause", { { 150 } }).path);
    CdButtonBar bar;
    bar.setPlayer(&player);
    bar.click(Button::Pause); // stopped: nothing to pause
    QCOMPARE(player.mode(), Mode::Stopped);
    bar.click(Button::Play);
    bar.click(Button::Pause);
    QCOMPARE(player.mode(), Mode::Paused);
    bar.click(Button::Pause);
    QCOMPARE(player.mode(), Mode::Playing);
}

void TestCdButtonBar::neverEnablesOrDisablesItself()
{
    testsupport::TempDir dir("sonavo-cdbar");
    CdPlayer player(CdPlayer::Output::Manual);
    CdButtonBar bar;
    bar.setPlayer(&player);
    auto allEnabled = [&] {
        for (Button b : CdButtonBar::kShown) {
            if (!bar.button(b)->isEnabled())
                return false;
        }
        return true;
    };
    QVERIFY(allEnabled()); // unopened
    player.open(discimage::make(dir.path(), "enable", { { 30 } }).path);
    bar.click(Button::Play);
    QVERIFY(allEnabled());
    bar.click(Button::Eject);
    QCOMPARE(player.mode(), Mode::Open);
    QVERIFY(allEnabled());
}

void TestCdButtonBar::anUnopenedPlayerIsAnError()
{
    CdPlayer player(CdPlayer::Output::Manual);
    CdButtonBar bar;
    bar.setPlayer(&player);
    for (Button b : CdButtonBar::kShown) {
        try {
            bar.click(b);
            QFAIL("no error");
        } catch (const cdaudio::CdError& e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("No MCI device open"));
        }
    }
}

QTEST_MAIN(TestCdButtonBar)
#include "tst_cdbuttonbar.moc"
