// The main window as a user meets it: layout at start, compact window, double-clicks, keys,
// and the settings written when it closes.

#include "app/CommandLine.h"
#include "controls/KnobSlider.h"
#include "controls/LoadingGauge.h"
#include "playback/Player.h"
#include "soundlist/SoundScan.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/WavWriter.h"
#include "support/WindowControl.h"
#include "ui/MainWindow.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <functional>
#include <memory>
#include <sndfile.h>

using testsupport::control;

namespace {

// Drives a real MainWindow with simulated clicks and keys, then compares geometry, selection,
// player state and saved settings with fixed values. The tests share one folder of short sounds
// and one configuration folder, both filled or chosen once in initTestCase, while init removes the
// settings file so each test starts from the defaults. A test that needs stored settings writes
// them before it makes its window, and one that checks saved settings destroys the window before
// it reads the file. Controls are reached by object name. A modal box blocks the call that opens
// it, so whatever closes the box is set up before that call.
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
    // The timer also fires inside a modal box's own event loop, so a closer built before the
    // blocking call can end the box which that call opens.
    explicit BoxCloser(std::function<void()> whileShown = {})
    {
        m_poll.setInterval(10);
        // The lambda holds `this` without a context object; that works because the timer is a
        // member and its connection goes when the closer does.
        QObject::connect(&m_poll, &QTimer::timeout, [this, whileShown] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Runs at each poll that finds a modal widget, before close(), so what it grabs or
            // repaints is the state under the open box.
            if (whileShown)
                whileShown();
            // Other kinds of modal widget are closed too but leave boxText as it was; with several
            // message boxes the last text stays.
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                boxText = box->text();
            modal->close();
        });
        m_poll.start();
    }
    // After this a modal box stays open until something else closes it.
    void stop() { m_poll.stop(); }

    // Empty until a message box has been caught, so a test can wait for it to fill as the sign
    // that the box came.
    QString boxText;

private:
    QTimer m_poll;
};

} // namespace

// QtTest runs the private slots in the order they are declared, except that initTestCase runs once
// at the start, init runs before each test and each data row, and a _data slot only supplies the
// rows of the test it is named after.
class TestMainWindow : public QObject {
    Q_OBJECT

    testsupport::TempDir m_folder { "sonavo-sounds" };
    // The TempDir constructor points XDG_CONFIG_HOME at its own folder, so the one declared last
    // wins. With the two members swapped, the sound folder would be in force until initTestCase
    // sets the variable.
    testsupport::TempDir m_config { "sonavo-config" };

    // Switches go first and the shared sound folder last. The window comes back unshown and
    // without a call to openSoundDevice; tests that need either do it themselves. Ownership goes
    // to the test so that it can destroy the window at a chosen moment, which is when settings are
    // written.
    std::unique_ptr<MainWindow> makeWindow(QStringList extra = {})
    {
        std::vector<std::string> args;
        for (const QString& a : extra)
            args.push_back(QFile::encodeName(a).toStdString());
        args.push_back(m_folder.path());
        return std::make_unique<MainWindow>(parseCommandLine(args));
    }

    // Built from m_config and not from the environment, so it names the same file even while a
    // test has XDG_CONFIG_HOME pointing elsewhere.
    QString iniPath() const { return QString::fromStdString(m_config / "Sonavo.ini"); }

    // Replaces the whole settings file. Call it before making the window, because the stored
    // values are taken up during construction. The QFile closes on return, so the text is complete
    // by then.
    void writeIni(const QByteArray& text)
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase()
    {
        // Makes the folder the windows write to the one iniPath() names, whichever TempDir was
        // made last.
        qputenv("XDG_CONFIG_HOME", m_config.path().c_str());
        // 4410 frames at 44100 Hz last a tenth of a second, enough to seek in and short enough to
        // load quickly.
        writeWav(QString::fromStdString(m_folder / "beep.wav"), 4410);
        writeWav(QString::fromStdString(m_folder / "tone.wav"), 4410);
        // Only the format tag differs from the other files; the payload is the same 16-bit square
        // wave. The name sorts last, which makes it row 3 under "/SORT".
        writeWav(QString::fromStdString(m_folder / "zulaw.wav"), 4410, 257); // mu-law
        // Opened only to create it. The file stays empty, so the Midi kind that listShowsTheFolder
        // expects cannot come from its contents.
        QFile midi(QString::fromStdString(m_folder / "song.mid"));
        QVERIFY(midi.open(QIODevice::WriteOnly));
    }

    // Without this, the position or compact state saved by one test's window would decide how the
    // next one opens.
    void init() { QFile::remove(iniPath()); }

    // Works on a window that is not shown, so visibility is asked relative to a parent;
    // isVisible() would be false for all of the controls.
    void layoutAtStart()
    {
        auto window = makeWindow();
        MainWindow& f = *window;
        QCOMPARE(f.size(), QSize(329, 397));
        QCOMPARE(f.windowTitle(), QStringLiteral("Sonavo"));

        struct Row {
            const char* name;
            const char* parent; // null: the window
            QRect geometry;
            bool visible;
            bool enabled;
            const char* hint;
        };
        // Geometry is relative to the parent named in the row: volumeSlider at (16, 72) inside
        // volumeBox at (152, 88) lies at (168, 160) in the window. positionBox and loadingBox have
        // the same rectangle, so a change to one needs the same change to the other, and only the
        // first is visible at start.
        const Row rows[] = {
            { "windowFrame", nullptr, { 0, 0, 329, 397 }, true, true, "" },
            { "controlsFrame", nullptr, { 144, 80, 177, 309 }, true, true, "" },
            { "infoFrame", nullptr, { 144, 8, 177, 65 }, true, true, "" },
            { "infoTitle", nullptr, { 152, 32, 161, 33 }, true, true, "" },
            { "infoText", nullptr, { 152, 16, 161, 49 }, true, true, "" },
            { "backdrop", nullptr, { 0, 0, 337, 424 }, true, true, "" },
            { "soundList", nullptr, { 8, 8, 129, 381 }, true, true, "" },
            { "volumeBox", nullptr, { 152, 88, 73, 193 }, true, true, "" },
            { "volumeSlider", "volumeBox", { 16, 72, 41, 113 }, true, true, "" },
            { "panSlider", "volumeBox", { 4, 24, 65, 33 }, true, true, "" },
            { "loopBox", nullptr, { 152, 360, 81, 17 }, true, true, "" },
            { "rateBox", nullptr, { 240, 144, 73, 137 }, true, true, "" },
            { "rateSlider", "rateBox", { 16, 16, 41, 113 }, true, true, "" },
            { "stopButton", nullptr, { 240, 88, 73, 49 }, true, true, "" },
            { "defaultsButton", nullptr, { 232, 352, 49, 25 }, true, false,
                "Reset volume & pitch" },
            { "aboutButton", nullptr, { 288, 352, 25, 25 }, true, true, "About" },
            { "positionBox", nullptr, { 152, 288, 161, 57 }, true, true, "" },
            { "positionSlider", "positionBox", { 8, 16, 145, 33 }, true, true, "" },
            { "loadingBox", nullptr, { 152, 288, 161, 57 }, false, true, "" },
            { "loadingGauge", "loadingBox", { 16, 20, 129, 26 }, true, true, "" },
            { "trackBox", nullptr, { 8, 3, 230, 151 }, false, true, "" },
            { "cdIcon", "trackBox", { 16, 40, 33, 33 }, false, true, "" },
            { "randomShadow", "trackBox", { 192, 116, 28, 25 }, true, true, "" },
            { "randomButton", "trackBox", { 193, 117, 27, 24 }, true, true, "Random" },
            { "cdButtonBar", "trackBox", { 10, 116, 169, 25 }, true, true, "" },
        };
        for (const Row& row : rows) {
            QWidget* widget = control(f, row.name);
            QWidget* parent = row.parent ? control(f, row.parent) : &f;
            // The lookup by name searches at any depth, so a control put in the wrong box would
            // still be found; this check catches it.
            QCOMPARE(widget->parentWidget(), parent);
            QCOMPARE(widget->geometry(), row.geometry);
            // Visibility relative to its own parent, so hidden boxes' children still count.
            QVERIFY2(widget->isVisibleTo(parent) == row.visible, row.name);
            // The name is passed as the failure message, since a bare true or false would not tell
            // which row of the table differs.
            QVERIFY2(widget->isEnabled() == row.enabled, row.name);
            QCOMPARE(widget->toolTip(), QString::fromUtf8(row.hint));
        }
        for (const auto& [name, title] : { std::pair { "volumeBox", "Volume" },
                 std::pair { "rateBox", "Frequency" }, std::pair { "positionBox", "Position" },
                 std::pair { "loadingBox", "Loading..." }, std::pair { "trackBox", "Tracks" } })
            QCOMPARE(control<QGroupBox>(f, name)->title(), QString::fromLatin1(title));
        auto* loopBox = control<QCheckBox>(f, "loopBox");
        QCOMPARE(loopBox->text(), QStringLiteral("loop sound"));
        QVERIFY(!loopBox->isChecked());
        QCOMPARE(control<QPushButton>(f, "defaultsButton")->text(), QStringLiteral("Defaults"));
        // The player and its tick are the window's children too.
        QCOMPARE(control<Player>(f, "player"), &f.player());
        QCOMPARE(control<QTimer>(f.player(), "positionTimer")->interval(), 50);

        struct SliderRow {
            const char* name;
            int min, max, position, line, page, frequency, bigTicks;
            SliderOrientation orientation;
            TickSides ticks;
        };
        // The tick intervals split the ranges into 10 gaps for volume (5000 / 500), 8 for pan
        // (20000 / 2500) and 20 for position (1000 / 50). The rate slider's 99900 gives 9 gaps of
        // 10000 and a shorter rest, so a change of range needs a look at its interval too.
        const SliderRow sliders[] = {
            { "volumeSlider", -5000, 0, -5000, 50, 500, 500, 1, SliderOrientation::Vertical,
                TickSides::Both },
            { "panSlider", -10000, 10000, 0, 500, 2500, 2500, 1, SliderOrientation::Horizontal,
                TickSides::BottomRight },
            { "rateSlider", 100, 100000, 88915, 100, 1000, 10000, 1, SliderOrientation::Vertical,
                TickSides::Both },
            { "positionSlider", 0, 1000, 0, 5, 50, 50, 3, SliderOrientation::Horizontal,
                TickSides::BottomRight },
        };
        for (const SliderRow& row : sliders) {
            const KnobSlider* slider = control<KnobSlider>(f, row.name);
            const SliderRow& s = row;
            QCOMPARE(slider->minimum(), s.min);
            QCOMPARE(slider->maximum(), s.max);
            QCOMPARE(slider->value(), s.position);
            QCOMPARE(slider->singleStep(), s.line);
            QCOMPARE(slider->pageStep(), s.page);
            QCOMPARE(slider->tickInterval(), s.frequency);
            QCOMPARE(slider->bigTickEvery(), s.bigTicks);
            QCOMPARE(slider->orientation(), s.orientation);
            QCOMPARE(slider->tickMarks(), s.ticks);
            QVERIFY(slider->focusOnClick());
        }

        // Tab order through the focusable controls.
        const char* expected[] = { "soundList", "volumeSlider", "panSlider", "rateSlider",
            "stopButton", "loopBox", "aboutButton", "positionSlider" };
        QWidget* w = control(f, expected[0]);
        for (std::size_t i = 1; i < std::size(expected); ++i) {
            // The focus chain runs through frames, labels and hidden widgets as well, so the walk
            // skips what Tab would skip. That is why defaultsButton, disabled at start, is not
            // among the expected names.
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&f) || !w->isEnabled());
            QCOMPARE(w, control(f, expected[i]));
        }
    }

    // The list is the first control in the tab order and has the keys from the start: it is
    // the window's focus before any activation, so every platform's activation lands there,
    // and taking the focus makes no row current and plays nothing.
    void listHasTheFocusAtStart()
    {
        auto window = makeWindow();
        MainWindow& f = *window;
        auto* list = control<QListWidget>(f, "soundList");
        // The window's own focusWidget() is known before activation, while
        // QApplication::focusWidget() further down names the list only once the window is active.
        // Checking both separates the initial choice from what activation does.
        QCOMPARE(f.focusWidget(), static_cast<QWidget*>(list));
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QVERIFY(!list->currentIndex().isValid());
        QVERIFY(list->selectedItems().isEmpty());
        // A loadedRow of -1 means that no row has been loaded.
        QCOMPARE(f.player().state().loadedRow, -1);
    }

    void listShowsTheFolder()
    {
        // Row numbers are fixed only when sorted, which is why tests that address rows by number
        // in the shared folder pass "/SORT".
        auto window = makeWindow({ QStringLiteral("/SORT") });
        auto* list = control<QListWidget>(*window, "soundList");
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(0)->text(), QStringLiteral("beep"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("song"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("tone"));
        QCOMPARE(list->item(3)->text(), QStringLiteral("zulaw"));
        // The row's text has lost its extension, so the kind is read from the entry kept with the
        // row.
        QCOMPARE(entryOfRow(list, 1)->kind, SoundKind::Midi);
    }

    void infoLabelSizesToItsText()
    {
        auto window = makeWindow({ QStringLiteral("/SORT") });
        window->openSoundDevice();
        // The mu-law file: a three-line "will not play".
        control<QListWidget>(*window, "soundList")->setCurrentRow(3);
        // The text is checked only after the load has ended, because the row is chosen at once but
        // its outcome may come later.
        QVERIFY(testsupport::waitFor([&] { return !window->player().isLoading(); }));
        auto* infoTitle = control<QLabel>(*window, "infoTitle");
        QCOMPARE(infoTitle->text().count(QLatin1Char('\n')), 2);
        // Three lines of 13 pixels need 39, more than the 33 the label has at start, so this holds
        // only if the label grew. Its top left corner must stay where it was.
        QVERIFY(infoTitle->height() >= 3 * 13);
        QCOMPARE(infoTitle->pos(), QPoint(152, 32));
    }

    void onlyTheLeftButtonPlaysARow()
    {
        auto window = makeWindow({ QStringLiteral("/SORT") });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->openSoundDevice();
        auto* list = control<QListWidget>(*window, "soundList");
        // Item rectangles are in viewport coordinates and the viewport receives the list's mouse
        // events, so clicks go there and not to the list itself.
        QWidget* rows = list->viewport();
        const QPoint row0 = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(rows, Qt::RightButton, {}, row0);
        QTest::mouseClick(rows, Qt::MiddleButton, {}, row0);
        // Checked before the left click, which would otherwise hide a row chosen by one of the
        // other buttons.
        QCOMPARE(list->currentRow(), -1);
        QCOMPARE(window->player().state().loadedRow, -1);
        QTest::mouseClick(rows, Qt::LeftButton, {}, row0);
        QCOMPARE(window->player().state().loadedRow, 0);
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
        auto* list = control<QListWidget>(f, "soundList");
        auto* slider = control<KnobSlider>(f, "positionSlider");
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
            slider->changeValue(500);
            // Emitted by hand to stand for the user letting go of the knob; the value alone would
            // only move the picture of it.
            emit slider->released(slider);
            // Reads the position back from the player at once and not at the next tick, so the
            // check below sees whether the seek reached the player. It asks for more than 400, not
            // for exactly 500, to leave room for rounding.
            f.player().updatePosition();
            QVERIFY(slider->value() > 400);
        };
        // Refreshes the slider before reading it, since it would otherwise still show the value
        // from before the gesture.
        auto restarted = [&] {
            f.player().updatePosition();
            return slider->value() == 0;
        };
        auto loaded = [&] { return testsupport::waitFor([&] { return !f.player().isLoading(); }); };

        // A click on beep, then one on tone: each plays its row.
        QTest::mouseClick(rows, Qt::LeftButton, {}, at(0));
        QCOMPARE(f.player().state().loadedRow, 0);
        // Comes without waiting for the first load to end, so a newer click must win over a load
        // that may still be running.
        QTest::mouseClick(rows, Qt::LeftButton, {}, at(2));
        QCOMPARE(f.player().state().loadedRow, 2);
        QVERIFY(loaded());
        QVERIFY(f.player().isPlaying());
        QCOMPARE(selectedRows(), QList<int> { 2 });

        struct Gesture {
            const char* what;
            std::function<void()> act;
        };
        // Each gesture is aimed at row 2, which is selected already. In Qt's single selection,
        // Ctrl with a click or Space can deselect the current row, so those entries check that the
        // row stays selected as well as that it restarts.
        const Gesture gestures[] = {
            { "click", [&] { QTest::mouseClick(rows, Qt::LeftButton, {}, at(2)); } },
            { "Ctrl+click",
                [&] { QTest::mouseClick(rows, Qt::LeftButton, Qt::ControlModifier, at(2)); } },
            { "Space", [&] { QTest::keyClick(list, Qt::Key_Space); } },
            { "Ctrl+Space", [&] { QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier); } },
            { "double-click",
                [&] {
                    // Sent to the native window, not to the viewport, so that Qt finds the widget
                    // under the point and forms the double-click from the presses, as with a real
                    // mouse.
                    QTest::mouseDClick(
                        f.windowHandle(), Qt::LeftButton, {}, list->mapTo(&f, at(2)));
                } },
            { "Shift+click",
                [&] { QTest::mouseClick(rows, Qt::LeftButton, Qt::ShiftModifier, at(2)); } },
        };
        list->setFocus();
        for (const Gesture& g : gestures) {
            // Must come before every gesture: the one before has left the position at 0, and a
            // gesture that did nothing would then pass.
            moveAway();
            g.act();
            QVERIFY2(restarted(), g.what);
            QVERIFY2(selectedRows() == QList<int> { 2 }, g.what);
            QVERIFY2(f.player().state().loadedRow == 2, g.what);
        }

        // A click on another row plays that one.
        QTest::mouseClick(rows, Qt::LeftButton, Qt::ControlModifier, at(0));
        QCOMPARE(f.player().state().loadedRow, 0);
        // Ctrl on another row replaces the selection and does not add to it: the result is row 0
        // alone, not rows 0 and 2.
        QCOMPARE(selectedRows(), QList<int> { 0 });
    }

    // A broken file's error box comes over the list with the clicked row drawn selected.
    void errorBoxComesAfterTheSelection()
    {
        // A folder of its own keeps the shared one at the four files that other tests count, and
        // makes the broken file row 0 without sorting.
        QTemporaryDir folder;
        QFile broken(folder.filePath(QStringLiteral("broken.wav")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("RIFF\x04\0\0\0WAVX");
        // Closed before the window is made, so that the bytes are in the file when it is read.
        broken.close();
        MainWindow f(parseCommandLine({ QFile::encodeName(folder.path()).toStdString() }));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto* list = control<QListWidget>(f, "soundList");
        const QRect row = list->visualItemRect(list->item(0));

        QColor under;
        // The pixel is taken while the box is still up; taken after the click it would show only
        // that the row was selected in the end, not that it was drawn so before the box came.
        BoxCloser closer([&] {
            // A solid part of the row, right of its text.
            under
                = list->viewport()->grab().toImage().pixelColor(row.right() - 3, row.center().y());
        });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        // The box may open within the click or later, when the load fails; waiting for the text
        // covers both.
        QVERIFY(testsupport::waitFor([&] { return !closer.boxText.isEmpty(); }));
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
        QWidget* windowFrame = control(f, "windowFrame");
        QWidget* controlsFrame = control(f, "controlsFrame");
        QWidget* infoFrame = control(f, "infoFrame");
        // Compares the middle of the right edge with the middle of the bottom edge. A frame left
        // at its old width after a toggle fails the geometry test or loses its right edge. grab()
        // renders the window without its being shown.
        auto frameIsWhole = [&] {
            const QImage image = f.grab().toImage();
            return windowFrame->geometry() == f.rect()
                && image.pixel(image.width() - 1, image.height() / 2)
                == image.pixel(image.width() / 2, image.height() - 1);
        };
        // The outer width is the 329 of the content and 6 for the borders.
        QCOMPARE(f.outerWidth(), 335);
        QVERIFY(frameIsWhole());
        f.toggleCompact();
        // Less the same 6, this leaves 145: the list's left edge at 8, its width of 129 and a
        // margin of 8. The height does not change.
        QCOMPARE(f.outerWidth(), 151);
        QCOMPARE(f.height(), 397);
        // isHidden() tells an explicit hide apart from a window that was not shown yet;
        // isVisible() would be false in both cases here.
        QVERIFY(controlsFrame->isHidden() && infoFrame->isHidden());
        QVERIFY(frameIsWhole());
        f.toggleCompact();
        QCOMPARE(f.size(), QSize(329, 397));
        QVERIFY(!controlsFrame->isHidden() && !infoFrame->isHidden());
        QVERIFY(frameIsWhole());
    }

    // "/W": the 29 rows fill the list inside its border, wallpaper down to the last line.
    void wallpaperFillsTheList()
    {
        auto window = makeWindow({ QStringLiteral("/W") });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* list = control<QListWidget>(*window, "soundList");
        // 377 pixels: the list is 381 high, which leaves 2 for the border above and 2 below.
        QCOMPARE(list->viewport()->height(), 29 * 13);
        const QImage wall(QStringLiteral(":/pictures/WallP.xpm"));
        const QImage shown = list->grab().toImage();
        const int inside = list->frameWidth();
        const int lastLine = list->height() - inside - 1; // line 12 of row 28
        for (int x : { 0, 60, 124 })
            QCOMPARE(shown.pixel(inside + x, lastLine), wall.pixel(x, (28 * 13 + 12) % 160));
    }

    // The points follow from the rectangles in layoutAtStart. The list ends at 8 + 381 = 389, so y
    // 393 is below it; x 232 lies between the volume box, ending at 225, and the rate box,
    // starting at 240; x 158 is in the volume box but left of its slider, which starts at 168.
    // Moving a control can put a point on something else.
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
        // Going through the window handle lets Qt choose the receiver, which is what decides
        // whether the window or a control gets the double-click.
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, point);
        QCOMPARE(window->outerWidth() == 151, toggles);
    }

    void reducedAtStart()
    {
        // Hexadecimal and decimal numbers are both accepted: 0x20 is the 32 expected below.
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
        // From 1800 to 2135 the window crosses the seam at 1920, but the two areas together cover
        // it whole, so it stays.
        QTest::newRow("across both") << both << QPoint(1800, 100) << QPoint(1800, 100);
        // A window the screens do not show whole moves in as far as it fits.
        QTest::newRow("grip's width on screen") << both << QPoint(3160, 100) << QPoint(2865, 100);
        // The right edge of both areas together is 1920 + 1280 = 3200, and 3200 - 335 = 2865. The
        // row above, with 40 pixels showing, and this one, with 19, end in the same place.
        QTest::newRow("less than the grip") << both << QPoint(3181, 100) << QPoint(2865, 100);
        QTest::newRow("grip's width left of screen") << both << QPoint(-295, 10) << QPoint(0, 10);
        // 1280 x 800 at a scale of 2: the window does not fit, its title bar stays on screen.
        QTest::newRow("scaled screen smaller than the window")
            << QList<QRect> { { 0, 0, 640, 400 } } << QPoint(272, 23) << QPoint(272, 0);
        // With the left screen alone the limit is 1920 - 335 = 1585.
        QTest::newRow("right screen removed")
            << QList<QRect> { left } << QPoint(2000, 100) << QPoint(1585, 100);
        QTest::newRow("title above the top") << both << QPoint(100, -10) << QPoint(100, 0);
        // The bottom must not pass the panel: 1040 - 422 = 618.
        QTest::newRow("title on the panel") << both << QPoint(100, 1030) << QPoint(100, 618);
        QTest::newRow("far away") << both << QPoint(-5000, -5000) << QPoint(0, 0);
        // Too large both ways, the window goes to the area's own top left corner, which need not
        // be (0, 0).
        QTest::newRow("screen smaller than the window")
            << QList<QRect> { { 10, 20, 300, 300 } } << QPoint(900, 900) << QPoint(10, 20);
        QTest::newRow("no screen") << QList<QRect> {} << QPoint(-5000, 7) << QPoint(-5000, 7);
    }

    // Tests the placement as a plain calculation on given areas, so the result does not depend on
    // the screens of the machine.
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
        // QRect::right() is the last column inside, hence the + 1. On an area 800 wide from 0 it
        // is 799, and the window lands at 799 + 1 - 335 = 465.
        QCOMPARE(window->pos(), QPoint(area.right() + 1 - 335, area.top()));

        writeIni("[Sonavo settings]\nWindowX=" + QByteArray::number(area.left() + 7)
            + "\nWindowY=" + QByteArray::number(area.top() + 9) + "\n");
        // The new window is built, and has read its position, before the assignment destroys the
        // old one. Resetting the old window first would let its settings write replace the text
        // just written.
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
        auto* list = control<QListWidget>(f, "soundList");
        {
            // Makes row 0 current without the signal that would play it. Otherwise loadedRow could
            // be 0 before the key is pressed, and the rows that expect no playing would fail.
            QSignalBlocker block(list);
            list->setCurrentRow(0);
        }
        QWidget* target = control(f, qPrintable(focus));
        target->setFocus();
        // Focus reaches the application only with the window's activation, which can come a little
        // after the window is exposed.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // The About button would open its modal box on Space: close it as soon as it shows.
        if (focus == "aboutButton")
            QTimer::singleShot(0, [] {
                // The zero timer is set before the key click and fires in the box's own event
                // loop, without which the click would not return.
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
            });
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(f.player().state().loadedRow == 0, plays);
        // Space on the loop box does both: it plays the current row and still toggles the box.
        if (focus == "loopBox") // the key was not swallowed
            QVERIFY(control<QCheckBox>(f, "loopBox")->isChecked());
    }

    // A settings write that fails at shutdown shows its box while the window still stands;
    // whatever the box's event loop paints must not read released list entries (ASan).
    void failedSettingsWriteShowsItsBoxOverIntactRows()
    {
        QTemporaryDir blocked;
        QFile plain(blocked.filePath(QStringLiteral("file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // A path through a regular file fails for any user, root included, which a folder without
        // write permission would not.
        plain.close();
        // A folder inside a regular file can never be made.
        const QByteArray config = QFile::encodeName(plain.fileName()) + "/config";
        qputenv("XDG_CONFIG_HOME", config);
        auto window = makeWindow({ QStringLiteral("/SORT") });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* list = control<QListWidget>(*window, "soundList");

        // Repainting and grabbing force the rows to be drawn during the box's event loop, while
        // the window is being destroyed; this is the moment at which their entries must still
        // exist.
        BoxCloser closer([&] {
            list->viewport()->repaint();
            list->viewport()->grab();
        });
        // The box opens and closes within this call, so its text is complete when the call
        // returns.
        window.reset();
        closer.stop();
        // Restored before the comparison, because a failing QCOMPARE leaves the test at once and
        // later windows would then write to the blocked folder.
        qputenv("XDG_CONFIG_HOME", m_config.path().c_str());
        QCOMPARE(closer.boxText,
            QStringLiteral("Unable to write to %1/Sonavo.ini.").arg(QFile::decodeName(config)));
    }

    void escClosesAndSaves()
    {
        auto window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The move and the toggle give the settings values other than the defaults, so that
        // finding them in the file shows they were saved from this window.
        window->move(100, 120);
        window->toggleCompact();
        QTest::keyClick(control(*window, "soundList"), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        // Read back instead of assuming (100, 120), since the window system may place the window
        // elsewhere, and before the window is gone.
        const QPoint where = window->pos();
        // Destroying the window completes the settings write, so the file is opened only
        // afterwards.
        window.reset();
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("[Sonavo settings]"));
        QVERIFY(text.contains("WindowX=" + QByteArray::number(where.x())));
        QVERIFY(text.contains("WindowY=" + QByteArray::number(where.y())));
        QVERIFY(text.contains("Reduced=1"));
    }

    // With "/ALL" a FLAC row decodes while the window stays live: the box and its gauge show,
    // and Esc closes the window in the middle of the decode (held after its first block until
    // the window is gone), the load given up on the way out. Last: the closed window leaves
    // the input state of the tests after it changed.
    void decodeLeavesTheWindowLive()
    {
        // Its constructor also makes this the configuration folder, so the window's settings go
        // here. Being declared before the window, it is removed after it.
        testsupport::TempDir folder("sonavo-decode");
        SF_INFO info {};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* flac = sf_open((folder.path() + "/take.flac").c_str(), SFM_WRITE, &info);
        QVERIFY(flac);
        const std::vector<short> samples(2 * 44100 * 4, 1000); // four seconds: several blocks
        // Counts frames, not samples: 176400 frames of two channels use all 352800 values of the
        // vector.
        sf_writef_short(flac, samples.data(), 44100 * 4);
        // Closing finishes the file, so it must come before the window lists and decodes it.
        sf_close(flac);

        // Esc closes the only window: the test run must not end with it.
        QApplication::setQuitOnLastWindowClosed(false);
        // A guard and not a last line, so that the setting also comes back when a check leaves the
        // test early.
        const auto restore = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(true); });
        auto window = std::make_unique<MainWindow>(parseCommandLine({ "/ALL", folder.path() }));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->openSoundDevice();
        // Shared between the event filter and the pacing callback, so it lives as long as either
        // holds it. It is atomic because the callback waits away from the window's thread, which
        // has to stay free to handle Esc.
        auto released = std::make_shared<std::atomic<bool>>(false);
        struct ReleaseOnClose : QObject {
            std::shared_ptr<std::atomic<bool>> released;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Close)
                    released->store(true);
                // False passes the event on, so the window still closes. The filter sees the event
                // before the window does, so the decode is already released when the window starts
                // to close.
                return false;
            }
        } releaseOnClose;
        releaseOnClose.released = released;
        window->installEventFilter(&releaseOnClose);
        // Holds the decode until the close event comes, so the checks in between do not depend on
        // how fast the machine decodes. The limit of 20 seconds lets a failed run end, and once
        // the flag is set further calls return at once.
        window->player().setLoadPacing(0, [released] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!released->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });

        auto* list = control<QListWidget>(*window, "soundList");
        QCOMPARE(list->count(), 1);
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QWidget* box = control(*window, "loadingBox");
        QVERIFY(testsupport::waitFor([&] { return box->isVisible(); }));
        auto* gauge = control<LoadingGauge>(*window, "loadingGauge");
        QVERIFY(testsupport::waitFor([&] { return gauge->value() > 0; })); // the gauge moves
        // The gauge has moved but the load is still held, which shows that Esc below arrives in
        // the middle of a decode.
        QVERIFY(window->player().isLoading());
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        // Shows that the key led to a real close event and that the callback did not merely run
        // out of time.
        QVERIFY(released->load());
        window.reset(); // gives the load up: returns as soon as its block ends
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
