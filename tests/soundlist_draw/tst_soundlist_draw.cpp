// soundList's row drawing: colours per kind and state, the MIDI symbol, the wallpaper
// lines each row shows, and the focus frame. Rows are read back as pixels.

#include "soundlist/SoundListDelegate.h"
#include "soundlist/SoundScan.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr QRgb kBase = qRgb(250, 250, 240);
constexpr QRgb kHighlight = qRgb(0, 0, 128);
constexpr QRgb kHighlightText = qRgb(255, 255, 255);
constexpr int kWidth = 125; // the designed list's rows
constexpr int kSymbolLeft = kWidth - 22;

// Wallpaper fixtures whose every pixel names its own line and column.
QImage lineCodedWallpaper(int blue)
{
    QImage image(160, 160, QImage::Format_RGB32);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            image.setPixel(x, y, qRgb(y, x, blue));
    return image;
}

QPalette listPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(kBase));
    palette.setColor(QPalette::Highlight, QColor(kHighlight));
    palette.setColor(QPalette::HighlightedText, QColor(kHighlightText));
    return palette;
}

QFont listFont()
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(11);
    return font;
}

// A soundList with rows made here: text and entry kind (-1 = no entry, a filler row).
struct TestList {
    explicit TestList(const std::vector<std::pair<QString, int>>& rows, int visibleRows = 15)
    {
        list.setFrameShape(QFrame::NoFrame);
        list.setUniformItemSizes(true);
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setPalette(listPalette());
        list.setFont(listFont());
        list.setItemDelegate(&delegate);
        list.setFixedSize(kWidth, SoundListDelegate::kRowHeight * visibleRows);
        delegate.setFileIcon(SoundListDelegate::maskedFileIcon(QImage(":/pictures/MIDIIcon.xpm")));
        for (const auto& [text, kind] : rows) {
            auto* item = new QListWidgetItem(text, &list);
            if (kind >= 0) {
                entries.push_back(std::make_unique<SoundEntry>());
                entries.back()->fullPath = "/tmp/" + text.toStdString();
                entries.back()->kind = SoundKind(kind);
                item->setData(Qt::UserRole, QVariant::fromValue(quintptr(entries.back().get())));
            }
        }
    }

    QImage render()
    {
        QImage image(list.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        list.render(&image);
        return image;
    }

    // One row painted by the delegate alone, with the state given.
    QImage paintRow(int row, QStyle::State state)
    {
        QImage image(kWidth, SoundListDelegate::kRowHeight, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = state | QStyle::State_Enabled;
        option.palette = listPalette();
        option.font = listFont();
        option.widget = &list;
        delegate.paint(&painter, option, list.model()->index(row, 0));
        return image;
    }

    SoundEntries entries;
    QListWidget list;
    SoundListDelegate delegate;
};

// How many pixels of `colour` lie in the rectangle.
int countColour(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// How many pixels lie within `tolerance` of `colour` in every channel: the interiors of
// smoothed glyphs, whose edges blend into the background.
int countNear(const QImage& image, const QRect& area, QRgb colour, int tolerance = 24)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) <= tolerance
                && std::abs(qGreen(p) - qGreen(colour)) <= tolerance
                && std::abs(qBlue(p) - qBlue(colour)) <= tolerance;
        }
    return n;
}

// Pixels some channel of which lies outside the span from background to text colour: a
// colour that is neither, nor any smoothing (grey or sub-pixel) between the two.
int countForeign(const QImage& image, const QRect& area, QRgb text, QRgb background)
{
    auto outside
        = [](int v, int a, int b) { return v < std::min(a, b) - 1 || v > std::max(a, b) + 1; };
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += outside(qRed(p), qRed(text), qRed(background))
                || outside(qGreen(p), qGreen(text), qGreen(background))
                || outside(qBlue(p), qBlue(text), qBlue(background));
        }
    return n;
}

QRgb inverted(QRgb c) { return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)); }

} // namespace

class TestSoundListDraw : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void colours_data();
    void colours();
    void emptyTextRowsShowOnlyBackground();
    void longNamesRunOverTheSymbol();
    void textIsDrawnAsQtDrawsText();
    void wallpaperLinesFollowTheRows();
    void viewGivesSelectionAndFocus();
};

void TestSoundListDraw::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", QDir::tempPath().toUtf8() + "/sonavo-tst-soundlist-draw");
}

void TestSoundListDraw::colours_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<QRgb>("text");
    QTest::addColumn<QRgb>("background");
    const int sel = QStyle::State_Selected, foc = QStyle::State_HasFocus;
    const QRgb teal = SoundListDelegate::kTeal, olive = SoundListDelegate::kOlive;
    QTest::newRow("wav") << 0 << 0 << teal << kBase;
    QTest::newRow("wav selected") << 0 << sel << kHighlightText << kHighlight;
    QTest::newRow("wav selected focused") << 0 << (sel | foc) << kHighlightText << kHighlight;
    QTest::newRow("wav focused") << 0 << foc << teal << kBase;
    QTest::newRow("midi") << 1 << 0 << olive << kBase;
    QTest::newRow("midi selected") << 1 << sel << olive << kHighlight;
    QTest::newRow("midi selected focused") << 1 << (sel | foc) << kHighlightText << kHighlight;
    QTest::newRow("midi focused") << 1 << foc << teal << kBase;
}

void TestSoundListDraw::colours()
{
    QFETCH(int, kind);
    QFETCH(int, state);
    QFETCH(QRgb, text);
    QFETCH(QRgb, background);

    // Letters with horizontal bars, which hinting puts on whole pixels: solid glyph interiors.
    TestList t({ { "HEH", kind } });
    const QImage row = t.paintRow(0, QStyle::State(state));

    // Plain background right of the short text, before the symbol.
    QCOMPARE(row.pixel(60, 6), background);
    QCOMPARE(row.pixel(kSymbolLeft - 1, 11), background);

    // The text box holds the text colour, the background and their blends, nothing else.
    const QRect textBox(2, 1, 40, 11);
    QVERIFY(countNear(row, textBox, text) > 5);
    QCOMPARE(countForeign(row, textBox, text, background), 0);
    // Text starts 2 pixels in (column 0 carries the focus frame).
    QCOMPARE(countColour(row, QRect(1, 1, 1, 11), background), 11);

    // The MIDI symbol on MIDI rows, its red masked out; WAV rows keep the background there.
    const QImage icon(":/pictures/MIDIIcon.xpm");
    int symbolPixels = 0;
    for (int y = 1; y < 12; ++y) // leave the focus frame's lines out
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb source = icon.pixel(x, y);
            const bool drawn = kind == 1 && source != SoundListDelegate::kMaskColour;
            QCOMPARE(row.pixel(kSymbolLeft + x, y), drawn ? source : background);
            symbolPixels += drawn;
        }
    QCOMPARE(symbolPixels > 0, kind == 1);

    // The focus frame inverts every other pixel of the row's outline.
    const bool focused = state & QStyle::State_HasFocus;
    QCOMPARE(row.pixel(0, 0), focused ? inverted(background) : background);
    QCOMPARE(row.pixel(1, 0), background);
    QCOMPARE(row.pixel(60, 12), focused ? inverted(background) : background);
    QCOMPARE(row.pixel(0, 6), focused ? inverted(background) : background);
}

void TestSoundListDraw::emptyTextRowsShowOnlyBackground()
{
    // A file named only ".mid" lists with empty text; a filler row has no entry at all.
    TestList t({ { "", 1 }, { "", -1 } });
    const QImage wall = lineCodedWallpaper(40);
    for (bool wallpaper : { false, true }) {
        t.delegate.setUseWallpaper(wallpaper);
        t.delegate.setWallpapers(wall, lineCodedWallpaper(200));
        for (int row : { 0, 1 }) {
            const QImage image = t.paintRow(row, {});
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb expected = wallpaper ? wall.pixel(x, 13 * row + y) : kBase;
                    QCOMPARE(image.pixel(x, y), expected);
                }
        }
    }
}

void TestSoundListDraw::longNamesRunOverTheSymbol()
{
    const QString name = QStringLiteral("EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE");
    TestList t({ { name, 0 }, { name, 1 } });
    const QRect symbolArea(kSymbolLeft, 1, 21, 11);
    QVERIFY(countNear(t.paintRow(0, {}), symbolArea, SoundListDelegate::kTeal) > 0);
    QVERIFY(countNear(t.paintRow(1, {}), symbolArea, SoundListDelegate::kOlive) > 0);
}

// A row's name looks as the same text in the same font drawn anywhere else: smoothed and
// hinted as this desktop draws text, not unsmoothed with uneven letter spacing.
void TestSoundListDraw::textIsDrawnAsQtDrawsText()
{
    for (const QString& name :
        { QStringLiteral("Morning Chord"), QStringLiteral("Studio Master") }) {
        TestList t({ { name, 0 } });
        const QImage row = t.paintRow(0, {});
        QImage reference(row.size(), QImage::Format_RGB32);
        reference.fill(QColor(kBase));
        {
            QPainter painter(&reference);
            QFont font = listFont();
            painter.setFont(font);
            painter.setPen(QColor(SoundListDelegate::kTeal));
            painter.drawText(QRect(2, 0, kWidth - 2, SoundListDelegate::kRowHeight),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
        }
        const QRect textArea(0, 1, kSymbolLeft, SoundListDelegate::kRowHeight - 2);
        QCOMPARE(row.copy(textArea), reference.copy(textArea));
    }
}

void TestSoundListDraw::wallpaperLinesFollowTheRows()
{
    // Three files, then filler rows up to 29, as "/W" fills the list.
    std::vector<std::pair<QString, int>> rows = { { "a", 0 }, { "b", 1 }, { "c", 0 } };
    while (rows.size() < 29)
        rows.push_back({ QString(), -1 });
    TestList t(rows);
    const QImage wall = lineCodedWallpaper(40);
    const QImage sel = lineCodedWallpaper(200);
    t.delegate.setUseWallpaper(true);
    t.delegate.setWallpapers(wall, sel);
    t.list.setCurrentRow(12); // selected, but the list has no focus

    // Row 0 shows lines 0-12, row 12 lines 156-159 then 0-8 of the selected wallpaper,
    // row 13 lines 9-21. Columns are the bitmap's own.
    auto checkRows = [&](const QImage& image, int firstVisible) {
        for (int row : { 0, 12, 13 }) {
            const int top = (row - firstVisible) * 13;
            if (top < 0 || top + 13 > image.height())
                continue;
            const QImage& bitmap = row == 12 ? sel : wall;
            for (int y = 0; y < 13; ++y) {
                const int line = (13 * row + y) % 160;
                for (int x : { 0, 1, 60, 124 }) {
                    if (row == 0 && x == 60)
                        continue; // the text of row 0
                    QCOMPARE(image.pixel(x, top + y), bitmap.pixel(x, line));
                }
            }
        }
    };
    checkRows(t.render(), 0);
    QCOMPARE(qRed(t.render().pixel(124, 12 * 13 + 4)), 0); // the wrap inside row 12

    // Scrolled by five rows: the top row is row 5 and still shows its own lines 65-77.
    t.list.verticalScrollBar()->setValue(5);
    const QImage scrolled = t.render();
    QCOMPARE(scrolled.pixel(124, 0), wall.pixel(124, 65));
    QCOMPARE(scrolled.pixel(124, 12), wall.pixel(124, 77));
    checkRows(scrolled, 5);
}

void TestSoundListDraw::viewGivesSelectionAndFocus()
{
    QWidget window;
    auto* other = new QListWidget(&window);
    TestList t({ { "one.wav", 0 }, { "two.mid", 1 } }, 4);
    t.list.setParent(&window);
    other->move(0, 100);
    window.resize(200, 200);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    t.list.setFocus();
    t.list.setCurrentRow(1);
    QTRY_VERIFY(t.list.hasFocus());
    const QRect textBox(2, 13 + 1, 40, 11);
    QImage image = t.render();
    QVERIFY(countNear(image, textBox, kHighlightText) > 5);
    QCOMPARE(image.pixel(0, 13), inverted(kHighlight)); // focus frame

    // Focus elsewhere: the selected MIDI row turns olive, without a frame.
    other->setFocus();
    QTRY_VERIFY(!t.list.hasFocus());
    image = t.render();
    QVERIFY(countNear(image, textBox, SoundListDelegate::kOlive) > 5);
    QCOMPARE(countNear(image, textBox, kHighlightText), 0);
    QCOMPARE(image.pixel(0, 13), kHighlight);
}

QTEST_MAIN(TestSoundListDraw)
#include "tst_soundlist_draw.moc"
