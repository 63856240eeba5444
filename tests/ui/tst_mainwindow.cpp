// The main window as a user meets it: layout at start, compact window, double-clicks, keys,
// and the settings written when it closes.

#include "controls/LoadingGauge.h"
#include "controls/KnobSlider.h"
#include "soundlist/SoundScan.h"
#include "state/SharedState.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "ui/MainWindow.h"
#include "ui/WindowPlacement.h"
#include "wave/PlaybackController.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

void writeWav(const QString& path, int frames, uint16_t formatTag = 1)
{
    // 16-bit stereo 44100 Hz.
    testsupport::writeFile(QFile::encodeName(path).toStdString(),
        testsupport::riff({ testsupport::fmtChunk(formatTag, 2, 44100, 16),
            testsupport::chunk("data", testsupport::quietSquare16(frames)) }));
}

// Closes each modal box as soon as it shows, keeping a message box's text; `whileShown` runs
// first, with the box still up.
class BoxCloser {
public:
    explicit BoxCloser(std::function<void()> whileShown = {})
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this, whileShown] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (whileShown)
                whileShown();
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                boxText = box->text();
            modal->close();
        });
        m_poll.start();
    }
    void stop() { m_poll.stop(); }

    QString boxText;

private:
    QTimer m_poll;
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    testsupport::TempDir m_folder { "sonavo-sounds" };
    testsupport::TempDir m_config { "sonavo-config" };

    std::unique_ptr<MainWindow> makeWindow(QStringList extra = {})
    {
        WindowArguments arguments;
        for (const QString& a : extra)
            arguments.args.push_back(QFile::encodeName(a).toStdString());
        arguments.args.push_back(m_folder.path());
        auto window = std::make_unique<MainWindow>(arguments);
        return window;
    }

    QString iniPath() const { return QString::fromStdString(m_config / "Sonavo.ini"); }

    void writeIni(const QByteArray& text)
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().c_str());
        writeWav(QString::fromStdString(m_folder / "beep.wav"), 4410);
        writeWav(QString::fromStdString(m_folder / "tone.wav"), 4410);
        writeWav(QString::fromStdString(m_folder / "zulaw.wav"), 4410, 257); // mu-law
        QFile midi(QString::fromStdString(m_folder / "song.mid"));
        QVERIFY(midi.open(QIODevice::WriteOnly));
    }

    void init() { QFile::remove(iniPath()); }

    void layoutAtStart()
    {
        auto window = makeWindow();
        MainWindow& f = *window;
        QCOMPARE(f.size(), QSize(329, 397));
        QCOMPARE(f.windowTitle(), QStringLiteral("Sonavo"));

        struct Row {
            const char* name;
            QWidget* widget;
            QWidget* parent;
            QRect geometry;
            bool visible;
            bool enabled;
            const char* hint;
        };
        const Row rows[] = {
            { "windowFrame", f.windowFrame, &f, { 0, 0, 329, 397 }, true, true, "" },
            { "controlsFrame", f.controlsFrame, &f, { 144, 80, 177, 309 }, true, true, "" },
            { "infoFrame", f.infoFrame, &f, { 144, 8, 177, 65 }, true, true, "" },
            { "infoText", f.infoText, &f, { 152, 16, 161, 49 }, true, true, "" },
            { "backdrop", f.backdrop, &f, { 0, 0, 337, 424 }, true, true, "" },
            { "soundList", f.soundList, &f, { 8, 8, 129, 381 }, true, true, "" },
            { "volumeBox", f.volumeBox, &f, { 152, 88, 73, 193 }, true, true, "" },
            { "volumeSlider", f.volumeSlider, f.volumeBox, { 16, 72, 41, 113 }, true, true, "" },
            { "panSlider", f.panSlider, f.volumeBox, { 4, 24, 65, 33 }, true, true, "" },
            { "loopBox", f.loopBox, &f, { 152, 360, 81, 17 }, true, true, "" },
            { "rateBox", f.rateBox, &f, { 240, 144, 73, 137 }, true, true, "" },
            { "rateSlider", f.rateSlider, f.rateBox, { 16, 16, 41, 113 }, true, true, "" },
            { "stopButton", f.stopButton, &f, { 240, 88, 73, 49 }, true, true, "" },
            { "defaultsButton", f.defaultsButton, &f, { 232, 352, 49, 25 }, true, false,
                "Reset volume & pitch" },
            { "aboutButton", f.aboutButton, &f, { 288, 352, 25, 25 }, true, true, "About" },
            { "positionBox", f.positionBox, &f, { 152, 288, 161, 57 }, true, true, "" },
            { "positionSlider", f.positionSlider, f.positionBox, { 8, 16, 145, 33 }, true, true,
                "" },
            { "loadingBox", f.loadingBox, &f, { 152, 288, 161, 57 }, false, true, "" },
            { "loadingGauge", f.loadingGauge, f.loadingBox, { 16, 20, 129, 26 }, true, true, "" },
            { "trackBox", f.trackBox, &f, { 8, 3, 230, 151 }, false, true, "" },
            { "randomShadow", f.randomShadow, f.trackBox, { 192, 116, 28, 25 }, true, true, "" },
            { "randomButton", f.randomButton, f.trackBox, { 193, 117, 27, 24 }, true, true,
                "Random" },
            { "cdButtonBar", f.cdButtonBar, f.trackBox, { 10, 116, 169, 25 }, true, true, "" },
        };
        for (const Row& row : rows) {
            QVERIFY2(row.widget, row.name);
            QCOMPARE(row.widget->parentWidget(), row.parent);
            QCOMPARE(row.widget->geometry(), row.geometry);
            // Visibility relative to its own parent, so hidden boxes' children still count.
            QVERIFY2(row.widget->isVisibleTo(row.parent) == row.visible, row.name);
            QVERIFY2(row.widget->isEnabled() == row.enabled, row.name);
            QCOMPARE(row.widget->toolTip(), QString::fromUtf8(row.hint));
        }
        QCOMPARE(f.volumeBox->title(), QStringLiteral("Volume"));
        QCOMPARE(f.rateBox->title(), QStringLiteral("Frequency"));
        QCOMPARE(f.positionBox->title(), QStringLiteral("Position"));
        QCOMPARE(f.loadingBox->title(), QStringLiteral("Loading..."));
        QCOMPARE(f.trackBox->title(), QStringLiteral("Tracks"));
        QCOMPARE(f.loopBox->text(), QStringLiteral("loop sound"));
        QVERIFY(!f.loopBox->isChecked());
        QCOMPARE(f.defaultsButton->text(), QStringLiteral("Defaults"));
        QVERIFY(f.cdIcon->isHidden());

        struct SliderRow {
            KnobSlider* slider;
            int min, max, position, line, page, frequency, bigTicks;
            SliderOrientation orientation;
            TickSides ticks;
        };
        const SliderRow sliders[] = {
            { f.volumeSlider, -5000, 0, -5000, 50, 500, 500, 1, SliderOrientation::Vertical,
                TickSides::Both },
            { f.panSlider, -10000, 10000, 0, 500, 2500, 2500, 1, SliderOrientation::Horizontal,
                TickSides::BottomRight },
            { f.rateSlider, 100, 100000, 88915, 100, 1000, 10000, 1, SliderOrientation::Vertical,
                TickSides::Both },
            { f.positionSlider, 0, 1000, 0, 5, 50, 50, 3, SliderOrientation::Horizontal,
                TickSides::BottomRight },
        };
        for (const SliderRow& s : sliders) {
            QCOMPARE(s.slider->minimum(), s.min);
            QCOMPARE(s.slider->maximum(), s.max);
            QCOMPARE(s.slider->singleStep(), s.line);
            QCOMPARE(s.slider->pageStep(), s.page);
            QCOMPARE(s.slider->tickInterval(), s.frequency);
            QCOMPARE(s.slider->bigTickEvery(), s.bigTicks);
            QCOMPARE(s.slider->orientation(), s.orientation);
            QCOMPARE(s.slider->tickMarks(), s.ticks);
            QVERIFY(s.slider->focusOnClick());
        }
        // The frequency slider sits on the start rate once the panel has been reset.
        QCOMPARE(f.volumeSlider->value(), -5000);
        QCOMPARE(f.panSlider->value(), 0);
        QCOMPARE(f.positionSlider->value(), 0);

        // Tab order through the focusable controls.
        const QWidget* expected[] = { f.soundList, f.volumeSlider, f.panSlider, f.rateSlider,
            f.stopButton, f.loopBox, f.aboutButton, f.positionSlider };
        QWidget* w = f.soundList;
        for (std::size_t i = 1; i < std::size(expected); ++i) {
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&f) || !w->isEnabled());
            QCOMPARE(w, expected[i]);
        }
    }

    // The list is the first control in the tab order and has the keys from the start: it is
    // the window's focus before any activation, so every platform's activation lands there,
    // and taking the focus makes no row current and plays nothing.
    void listHasTheFocusAtStart()
    {
        auto window = makeWindow();
        MainWindow& f = *window;
        QCOMPARE(f.focusWidget(), static_cast<QWidget*>(f.soundList));
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.soundList));
        QVERIFY(!f.soundList->currentIndex().isValid());
        QVERIFY(f.soundList->selectedItems().isEmpty());
        QCOMPARE(f.state().loadedIndex, -1);
    }

    void listShowsTheFolder()
    {
        auto window = makeWindow({ QStringLiteral("/SORT") });
        QCOMPARE(window->soundList->count(), 4);
        QCOMPARE(window->soundList->item(0)->text(), QStringLiteral("beep"));
        QCOMPARE(window->soundList->item(1)->text(), QStringLiteral("song"));
        QCOMPARE(window->soundList->item(2)->text(), QStringLiteral("tone"));
        QCOMPARE(window->soundList->item(3)->text(), QStringLiteral("zulaw"));
        QCOMPARE(entryOfRow(window->soundList, 1)->kind, SoundKind::Midi);
    }

    void infoLabelSizesToItsText()
    {
        auto window = makeWindow({ QStringLiteral("/SORT") });
        window->openSoundDevice();
        window->soundList->setCurrentRow(3); // the mu-law file: a three-line "will not play"
        QCOMPARE(window->infoTitle->text().count(QLatin1Char('\n')), 2);
        QVERIFY(window->infoTitle->height() >= 3 * 13);
        QCOMPARE(window->infoTitle->pos(), QPoint(152, 32));
    }

    void onlyTheLeftButtonPlaysARow()
    {
        auto window = makeWindow({ QStringLiteral("/SORT") });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->openSoundDevice();
        QWidget* rows = window->soundList->viewport();
        const QPoint row0 = window->soundList->visualItemRect(window->soundList->item(0)).center();
        QTest::mouseClick(rows, Qt::RightButton, {}, row0);
        QTest::mouseClick(rows, Qt::MiddleButton, {}, row0);
        QCOMPARE(window->soundList->currentRow(), -1);
        QCOMPARE(window->state().loadedIndex, -1);
        QTest::mouseClick(rows, Qt::LeftButton, {}, row0);
        QCOMPARE(window->state().loadedIndex, 0);
    }

    // Every click on a row plays it; a press on the row selected already restarts it from its
    // first sample. Once a row is chosen the list keeps exactly one selected, so Space never
    // plays a row that is not selected.
    void clicksOnRows()
    {
        auto window = makeWindow({ QStringLiteral("/SORT") }); // beep, song, tone, zulaw
        MainWindow& f = *window;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QListWidget* list = f.soundList;
        QWidget* rows = list->viewport();
        auto at = [&](int row) { return list->visualItemRect(list->item(row)).center(); };
        auto selectedRows = [&] {
            QList<int> selected;
            for (QListWidgetItem* item : list->selectedItems())
                selected.push_back(list->row(item));
            return selected;
        };
        // The loaded sound moved away from its start, as if it had played a while.
        auto moveAway = [&] {
            f.positionSlider->setValue(500);
            f.controller()->positionDragged();
            f.controller()->positionReleased();
            f.controller()->updatePosition();
            QVERIFY(f.positionSlider->value() > 400);
        };
        auto restarted = [&] {
            f.controller()->updatePosition();
            return f.positionSlider->value() == 0;
        };

        // A click on beep, then one on tone: each plays its row.
        QTest::mouseClick(rows, Qt::LeftButton, {}, at(0));
        QCOMPARE(f.state().loadedIndex, 0);
        QTest::mouseClick(rows, Qt::LeftButton, {}, at(2));
        QCOMPARE(f.state().loadedIndex, 2);
        QCOMPARE(selectedRows(), QList<int> { 2 });

        struct Gesture {
            const char* what;
            std::function<void()> act;
        };
        const Gesture gestures[] = {
            { "click", [&] { QTest::mouseClick(rows, Qt::LeftButton, {}, at(2)); } },
            { "Ctrl+click",
                [&] { QTest::mouseClick(rows, Qt::LeftButton, Qt::ControlModifier, at(2)); } },
            { "Space", [&] { QTest::keyClick(list, Qt::Key_Space); } },
            { "Ctrl+Space", [&] { QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier); } },
            { "double-click",
                [&] {
                    QTest::mouseDClick(
                        f.windowHandle(), Qt::LeftButton, {}, list->mapTo(&f, at(2)));
                } },
            { "Shift+click",
                [&] { QTest::mouseClick(rows, Qt::LeftButton, Qt::ShiftModifier, at(2)); } },
        };
        list->setFocus();
        for (const Gesture& g : gestures) {
            moveAway();
            g.act();
            QVERIFY2(restarted(), g.what);
            QVERIFY2(selectedRows() == QList<int> { 2 }, g.what);
            QVERIFY2(f.state().loadedIndex == 2, g.what);
        }

        // A click on another row plays that one.
        QTest::mouseClick(rows, Qt::LeftButton, Qt::ControlModifier, at(0));
        QCOMPARE(f.state().loadedIndex, 0);
        QCOMPARE(selectedRows(), QList<int> { 0 });
    }

    // A broken file's error box comes over the list with the clicked row drawn selected.
    void errorBoxComesAfterTheSelection()
    {
        QTemporaryDir folder;
        QFile broken(folder.filePath(QStringLiteral("broken.wav")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("RIFF\x04\0\0\0WAVX");
        broken.close();
        WindowArguments arguments;
        arguments.args.push_back(QFile::encodeName(folder.path()).toStdString());
        MainWindow f(arguments);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QListWidget* list = f.soundList;
        const QRect row = list->visualItemRect(list->item(0));

        QColor under;
        BoxCloser closer([&] {
            // A solid part of the row, right of its text.
            under
                = list->viewport()->grab().toImage().pixelColor(row.right() - 3, row.center().y());
        });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        closer.stop();
        QCOMPARE(closer.boxText,
            QStringLiteral(
                "Couldn't decode the WAV data.\nThe file format seems to be corrupted."));
        QCOMPARE(under, list->palette().color(QPalette::Highlight));
    }

    void compactToggle()
    {
        auto window = makeWindow();
        MainWindow& f = *window;
        // The window frame's lowered box is drawn on every edge: its right edge in the same
        // light colour as its bottom edge.
        auto frameIsWhole = [&] {
            const QImage image = f.grab().toImage();
            return f.windowFrame->geometry() == f.rect()
                && image.pixel(image.width() - 1, image.height() / 2)
                == image.pixel(image.width() / 2, image.height() - 1);
        };
        QCOMPARE(f.outerWidth(), 335);
        QVERIFY(frameIsWhole());
        f.toggleCompact();
        QCOMPARE(f.outerWidth(), 151);
        QCOMPARE(f.height(), 397);
        QVERIFY(f.controlsFrame->isHidden() && f.infoFrame->isHidden());
        QVERIFY(frameIsWhole());
        f.toggleCompact();
        QCOMPARE(f.size(), QSize(329, 397));
        QVERIFY(!f.controlsFrame->isHidden() && !f.infoFrame->isHidden());
        QVERIFY(frameIsWhole());
    }

    // "/W": the 29 rows fill the list inside its border, wallpaper down to the last line.
    void wallpaperFillsTheList()
    {
        auto window = makeWindow({ QStringLiteral("/W") });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QListWidget* list = window->soundList;
        QCOMPARE(list->viewport()->height(), 29 * 13);
        const QImage wall(QStringLiteral(":/pictures/WallP.xpm"));
        const QImage shown = list->grab().toImage();
        const int inside = list->frameWidth();
        const int lastLine = list->height() - inside - 1; // line 12 of row 28
        for (int x : { 0, 60, 124 })
            QCOMPARE(shown.pixel(inside + x, lastLine), wall.pixel(x, (28 * 13 + 12) % 160));
    }

    void doubleClickPlaces_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("below the list") << QPoint(60, 393) << true;
        QTest::newRow("between the group boxes") << QPoint(232, 200) << true;
        QTest::newRow("information text") << QPoint(200, 40) << true;
        QTest::newRow("stop button") << QPoint(270, 110) << false;
        QTest::newRow("loop box") << QPoint(160, 368) << false;
        QTest::newRow("list") << QPoint(60, 200) << false;
        QTest::newRow("inside the volume box") << QPoint(158, 180) << false;
        QTest::newRow("on a slider") << QPoint(190, 330) << false;
    }

    void doubleClickPlaces()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, toggles);
        auto window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, point);
        QCOMPARE(window->outerWidth() == 151, toggles);
    }

    void reducedAtStart()
    {
        writeIni("[Sonavo settings]\nWindowX=0x20\nWindowY=40\nReduced=1\n");
        auto window = makeWindow();
        QCOMPARE(window->outerWidth(), 151);
        QCOMPARE(window->pos(), QPoint(32, 40));
    }

    // Two monitors side by side, the left one with a 40-pixel panel at its bottom; the
    // window is 335 x 422 outside with a 22-pixel title bar.
    void reachablePlaces_data()
    {
        const QRect left(0, 0, 1920, 1040);
        const QRect right(1920, 0, 1280, 1024);
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QPoint>("stored");
        QTest::addColumn<QPoint>("placed");
        const QList<QRect> both { left, right };
        QTest::newRow("on the left screen") << both << QPoint(272, 23) << QPoint(272, 23);
        QTest::newRow("on the right screen") << both << QPoint(2000, 100) << QPoint(2000, 100);
        QTest::newRow("across both") << both << QPoint(1800, 100) << QPoint(1800, 100);
        QTest::newRow("grip's width on screen") << both << QPoint(3160, 100) << QPoint(3160, 100);
        QTest::newRow("less than the grip") << both << QPoint(3181, 100) << QPoint(2865, 100);
        QTest::newRow("grip's width left of screen")
            << both << QPoint(-295, 10) << QPoint(-295, 10);
        QTest::newRow("right screen removed")
            << QList<QRect> { left } << QPoint(2000, 100) << QPoint(1585, 100);
        QTest::newRow("title above the top") << both << QPoint(100, -10) << QPoint(100, 0);
        QTest::newRow("title on the panel") << both << QPoint(100, 1030) << QPoint(100, 618);
        QTest::newRow("far away") << both << QPoint(-5000, -5000) << QPoint(0, 0);
        QTest::newRow("screen smaller than the window")
            << QList<QRect> { { 10, 20, 300, 300 } } << QPoint(900, 900) << QPoint(10, 20);
        QTest::newRow("no screen") << QList<QRect> {} << QPoint(-5000, 7) << QPoint(-5000, 7);
    }

    void reachablePlaces()
    {
        QFETCH(QList<QRect>, areas);
        QFETCH(QPoint, stored);
        QFETCH(QPoint, placed);
        QCOMPARE(reachablePosition(stored, QSize(335, 422), 22, areas), placed);
    }

    // The stored position against the screen the window really opens on.
    void offScreenPositionIsBroughtBack()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        writeIni("[Sonavo settings]\nWindowX=" + QByteArray::number(area.right() + 500)
            + "\nWindowY=-3000\n");
        auto window = makeWindow();
        QCOMPARE(window->pos(), QPoint(area.right() + 1 - 335, area.top()));

        writeIni("[Sonavo settings]\nWindowX=" + QByteArray::number(area.left() + 7)
            + "\nWindowY=" + QByteArray::number(area.top() + 9) + "\n");
        window = makeWindow();
        QCOMPARE(window->pos(), QPoint(area.left() + 7, area.top() + 9));
    }

    void keys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("plays");
        QTest::newRow("space on the list") << "soundList" << int(Qt::Key_Space) << true;
        QTest::newRow("space on the stop button") << "stopButton" << int(Qt::Key_Space) << false;
        QTest::newRow("space on the About button") << "aboutButton" << int(Qt::Key_Space) << false;
        QTest::newRow("enter on the stop button") << "stopButton" << int(Qt::Key_Return) << true;
        QTest::newRow("space on the loop box") << "loopBox" << int(Qt::Key_Space) << true;
    }

    void keys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, plays);
        auto window = makeWindow({ QStringLiteral("/SORT") });
        MainWindow& f = *window;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.openSoundDevice();
        {
            QSignalBlocker block(f.soundList);
            f.soundList->setCurrentRow(0);
        }
        QWidget* target = focus == "soundList" ? static_cast<QWidget*>(f.soundList)
            : focus == "stopButton"            ? static_cast<QWidget*>(f.stopButton)
            : focus == "aboutButton"           ? static_cast<QWidget*>(f.aboutButton)
                                               : static_cast<QWidget*>(f.loopBox);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // The About button would open its modal box on Space: close it as soon as it shows.
        if (target == f.aboutButton)
            QTimer::singleShot(0, [] {
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
            });
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(f.state().loadedIndex == 0, plays);
        if (target == f.loopBox)
            QVERIFY(f.loopBox->isChecked()); // the key was not swallowed
    }

    // A settings write that fails at shutdown shows its box while the window still stands;
    // whatever the box's event loop paints must not read released list entries (ASan).
    void failedSettingsWriteShowsItsBoxOverIntactRows()
    {
        QTemporaryDir blocked;
        QFile plain(blocked.filePath(QStringLiteral("file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // A folder inside a regular file can never be made.
        const QByteArray config = QFile::encodeName(plain.fileName()) + "/config";
        qputenv("XDG_CONFIG_HOME", config);
        auto window = makeWindow({ QStringLiteral("/SORT") });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QListWidget* list = window->soundList;

        BoxCloser closer([&] {
            list->viewport()->repaint();
            list->viewport()->grab();
        });
        window.reset();
        closer.stop();
        qputenv("XDG_CONFIG_HOME", m_config.path().c_str());
        QCOMPARE(closer.boxText,
            QStringLiteral("Unable to write to %1/Sonavo.ini.").arg(QFile::decodeName(config)));
    }

    void escClosesAndSaves()
    {
        auto window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->move(100, 120);
        window->toggleCompact();
        QTest::keyClick(window->soundList, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        const QPoint where = window->pos();
        window.reset();
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("[Sonavo settings]"));
        QVERIFY(text.contains("WindowX=" + QByteArray::number(where.x())));
        QVERIFY(text.contains("WindowY=" + QByteArray::number(where.y())));
        QVERIFY(text.contains("Reduced=1"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
