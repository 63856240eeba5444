// The window's pictures on a screen scaled by 2 (CTest runs this with QT_SCALE_FACTOR=2): the
// stop, About and Random pictures, the CD bar's glyphs and the MIDI row symbol come out with
// every pixel doubled, no colour added.

#include "about/AboutBox.h"
#include "cd/CdButtonBar.h"
#include "soundlist/SoundListDelegate.h"
#include "soundlist/SoundScan.h"
#include "support/TempDir.h"
#include "support/WindowControl.h"
#include "app/CommandLine.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

QImage argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// Every device pixel shows the picture pixel it lies on, where that is not transparent.
bool doubles(const QImage& scaled, const QImage& picture)
{
    const QImage a = argb(scaled);
    const QImage b = argb(picture);
    if (a.size() != b.size() * 2)
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb own = b.pixel(x / 2, y / 2);
            if (qAlpha(own) != 0 && a.pixel(x, y) != own)
                return false;
        }
    }
    return true;
}

QSet<QRgb> coloursOf(const QImage& image)
{
    const QImage a = argb(image);
    QSet<QRgb> colours;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            colours.insert(a.pixel(x, y));
    }
    return colours;
}

} // namespace

class TestScaledPictures : public QObject {
    Q_OBJECT
    testsupport::TempDir m_dir { "sonavo-scaled" };

    // A window over an empty folder: nothing to play, no SoundFont to read.
    std::unique_ptr<MainWindow> makeWindow()
    {
        return std::make_unique<MainWindow>(parseCommandLine({ m_dir.path() + "/" }));
    }

private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    // What the style asks of a button's icon on a screen of ratio 2.
    void buttonPicturesDouble()
    {
        auto window = makeWindow();
        CdButtonBar bar;
        const struct {
            const char* what;
            QAbstractButton* button;
            const char* picture;
        } cases[] = {
            { "stop", testsupport::control<QAbstractButton>(*window, "stopButton"), ":/pictures/StopButton.xpm" },
            { "About", testsupport::control<QAbstractButton>(*window, "aboutButton"), ":/pictures/QuestionMark.xpm" },
            { "Random", testsupport::control<QAbstractButton>(*window, "randomButton"), ":/pictures/Random.xpm" },
            { "CD play", bar.button(CdButtonBar::Button::Play), ":/cdbar/CdPlay.xpm" },
            { "CD eject", bar.button(CdButtonBar::Button::Eject), ":/cdbar/CdEject.xpm" },
        };
        for (const auto& c : cases) {
            const QImage picture(QString::fromLatin1(c.picture));
            QVERIFY2(!picture.isNull(), c.what);
            const QPixmap shown = c.button->icon().pixmap(c.button->iconSize(), 2.0);
            QVERIFY2(doubles(shown.toImage(), picture), c.what);
        }
    }

    // Pictures shown by labels, as the screen shows them.
    void labelPicturesDouble()
    {
        auto window = makeWindow();
        AboutBox about(window.get());
        const struct {
            const char* what;
            QLabel* label;
            const char* picture;
        } cases[] = {
            { "CD", testsupport::control<QLabel>(*window, "cdIcon"), ":/pictures/CdIcon.xpm" },
            { "loudspeaker", about.programIcon, ":/pictures/Loudspeaker.xpm" },
        };
        for (const auto& c : cases) {
            const QImage picture(QString::fromLatin1(c.picture));
            c.label->resize(picture.size());
            QImage shown = c.label->grab().toImage();
            shown.setDevicePixelRatio(1);
            QVERIFY2(doubles(shown.copy(QRect(QPoint(0, 0), picture.size() * 2)), picture), c.what);
        }
    }

    // A MIDI row as the screen shows it: where the symbol lies, only its own colours and the
    // row's background. The list is the window's kind, filled and drawn as the window does.
    void midiSymbolDoubles()
    {
        const std::string folder = m_dir / "midi";
        std::filesystem::create_directory(folder);
        std::ofstream(folder + "/song.mid"); // listed by its name; never played here
        QListWidget list;
        list.resize(129, 100);
        list.setFocusPolicy(Qt::NoFocus); // no focus frame over the row
        SoundEntries entries;
        fillSoundList(&list, entries, folder + "/", false, false, false);
        QCOMPARE(list.count(), 1);
        const QPixmap symbol
            = SoundListDelegate::maskedFileIcon(QImage(QStringLiteral(":/pictures/MIDIIcon.xpm")));
        auto* delegate = new SoundListDelegate(&list);
        delegate->setFileIcon(symbol);
        list.setItemDelegate(delegate);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QWidget* rows = list.viewport();
        QImage surface = rows->grab().toImage();
        QCOMPARE(surface.size(), rows->size() * 2);
        surface.setDevicePixelRatio(1);

        QSet<QRgb> allowed;
        for (QRgb c : coloursOf(symbol.toImage())) {
            if (qAlpha(c) == 255)
                allowed.insert(c);
        }
        allowed.insert(list.palette().color(QPalette::Base).rgba());
        // Where the first row's symbol lies, clear of the file name drawn from the left.
        const QRect at((rows->width() - 22) * 2, 0, symbol.width() * 2, symbol.height() * 2);
        const QSet<QRgb> found = coloursOf(surface.copy(at));

        QVERIFY2(found.size() >= 3, "the symbol is not there");
        QVERIFY2((found - allowed).isEmpty(),
            qPrintable(QStringLiteral("%1 colours that are neither the symbol's nor the row's")
                           .arg((found - allowed).size())));
    }
};

QTEST_MAIN(TestScaledPictures)
#include "tst_scaledpictures.moc"
