// The main window as a user meets it: layout at start, compact form, double-clicks, keys,
// and the settings written when it closes.

#include "state/SharedState.h"
#include "controls/Slider.h"
#include "soundlist/SoundList.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

void writeWav(const QString& path, int frames, uint16_t formatTag = 1)
{
    // 16-bit stereo 44100 Hz PCM, a quiet square wave.
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t dataBytes = uint32_t(frames) * 4;
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(formatTag);
    u16(2);
    u32(44100);
    u32(176400);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (int i = 0; i < frames; ++i) {
        const int16_t s = (i / 50) % 2 ? 1000 : -1000;
        u16(uint16_t(s));
        u16(uint16_t(s));
    }
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_folder;

    std::unique_ptr<TForm1> makeForm(QStringList extra = {})
    {
        FormArguments arguments;
        for (const QString& a : extra)
            arguments.args.push_back(QFile::encodeName(a).toStdString());
        arguments.args.push_back(QFile::encodeName(m_folder.path()).toStdString());
        auto form = std::make_unique<TForm1>(arguments);
        return form;
    }

    QString iniPath() const { return m_config.path() + QStringLiteral("/Sonavo.ini"); }

    void writeIni(const QByteArray& text)
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        writeWav(m_folder.filePath(QStringLiteral("beep.wav")), 4410);
        writeWav(m_folder.filePath(QStringLiteral("tone.wav")), 4410);
        writeWav(m_folder.filePath(QStringLiteral("zulaw.wav")), 4410, 257); // mu-law
        QFile midi(m_folder.filePath(QStringLiteral("song.mid")));
        QVERIFY(midi.open(QIODevice::WriteOnly));
    }

    void init() { QFile::remove(iniPath()); }

    void layoutAtStart()
    {
        auto form = makeForm();
        TForm1& f = *form;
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
            { "Bevel1", f.Bevel1, &f, { 0, 0, 329, 397 }, true, true, "" },
            { "Bevel2", f.Bevel2, &f, { 144, 80, 177, 309 }, true, true, "" },
            { "Bevel3", f.Bevel3, &f, { 144, 8, 177, 65 }, true, true, "" },
            { "Label2", f.Label2, &f, { 152, 16, 161, 49 }, true, true, "" },
            { "Image1", f.Image1, &f, { 0, 0, 337, 424 }, true, true, "" },
            { "ListBox1", f.ListBox1, &f, { 8, 8, 129, 381 }, true, true, "" },
            { "GroupBox3", f.GroupBox3, &f, { 152, 88, 73, 193 }, true, true, "" },
            { "TrackBar3", f.TrackBar3, f.GroupBox3, { 16, 72, 41, 113 }, true, true, "" },
            { "TrackBar1", f.TrackBar1, f.GroupBox3, { 4, 24, 65, 33 }, true, true, "" },
            { "Loop", f.Loop, &f, { 152, 360, 81, 17 }, true, true, "" },
            { "GroupBox1", f.GroupBox1, &f, { 240, 144, 73, 137 }, true, true, "" },
            { "TrackBar2", f.TrackBar2, f.GroupBox1, { 16, 16, 41, 113 }, true, true, "" },
            { "BitBtn1", f.BitBtn1, &f, { 240, 88, 73, 49 }, true, true, "" },
            { "Button1", f.Button1, &f, { 232, 352, 49, 25 }, true, false, "Reset volume & pitch" },
            { "BitBtn2", f.BitBtn2, &f, { 288, 352, 25, 25 }, true, true, "About" },
            { "GroupBox2", f.GroupBox2, &f, { 152, 288, 161, 57 }, true, true, "" },
            { "PosBar", f.PosBar, f.GroupBox2, { 8, 16, 145, 33 }, true, true, "" },
            { "LoadingBox", f.LoadingBox, &f, { 152, 288, 161, 57 }, false, true, "" },
            { "LoadingGauge", f.LoadingGauge, f.LoadingBox, { 16, 20, 129, 26 }, true, true, "" },
            { "CDBox", f.CDBox, &f, { 8, 3, 230, 151 }, false, true, "" },
            { "Shape1", f.Shape1, f.CDBox, { 192, 116, 28, 25 }, true, true, "" },
            { "SpeedButton1", f.SpeedButton1, f.CDBox, { 193, 117, 27, 24 }, true, true, "Random" },
            { "MediaPlayer1", f.MediaPlayer1, f.CDBox, { 10, 116, 169, 25 }, true, true, "" },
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
        QCOMPARE(f.GroupBox3->title(), QStringLiteral("Volume"));
        QCOMPARE(f.GroupBox1->title(), QStringLiteral("Frequency"));
        QCOMPARE(f.GroupBox2->title(), QStringLiteral("Position"));
        QCOMPARE(f.LoadingBox->title(), QStringLiteral("Loading..."));
        QCOMPARE(f.CDBox->title(), QStringLiteral("Tracks"));
        QCOMPARE(f.Loop->text(), QStringLiteral("loop sound"));
        QVERIFY(!f.Loop->isChecked());
        QCOMPARE(f.Button1->text(), QStringLiteral("Defaults"));
        QVERIFY(f.CDIcon->isHidden());

        struct SliderRow {
            TTrackSlider* slider;
            int min, max, position, line, page, frequency, bigTicks;
            TTrackBarOrientation orientation;
            TTickMark ticks;
        };
        const SliderRow sliders[] = {
            { f.TrackBar3, -5000, 0, -5000, 50, 500, 500, 1, trVertical, tmBoth },
            { f.TrackBar1, -10000, 10000, 0, 500, 2500, 2500, 1, trHorizontal, tmBottomRight },
            { f.TrackBar2, 100, 100000, 88915, 100, 1000, 10000, 1, trVertical, tmBoth },
            { f.PosBar, 0, 1000, 0, 5, 50, 50, 3, trHorizontal, tmBottomRight },
        };
        for (const SliderRow& s : sliders) {
            QCOMPARE(s.slider->Min(), s.min);
            QCOMPARE(s.slider->Max(), s.max);
            QCOMPARE(s.slider->LineSize(), s.line);
            QCOMPARE(s.slider->PageSize(), s.page);
            QCOMPARE(s.slider->Frequency(), s.frequency);
            QCOMPARE(s.slider->nBigTicks(), s.bigTicks);
            QCOMPARE(s.slider->Orientation(), s.orientation);
            QCOMPARE(s.slider->TickMarks(), s.ticks);
            QVERIFY(s.slider->FocusOnClick());
        }
        // The frequency slider sits on the start rate once the panel has been reset.
        QCOMPARE(f.TrackBar3->Position(), -5000);
        QCOMPARE(f.TrackBar1->Position(), 0);
        QCOMPARE(f.PosBar->Position(), 0);

        // Tab order through the focusable controls.
        const QWidget* expected[] = { f.ListBox1, f.TrackBar3, f.TrackBar1, f.TrackBar2, f.BitBtn1,
            f.Loop, f.BitBtn2, f.PosBar };
        QWidget* w = f.ListBox1;
        for (std::size_t i = 1; i < std::size(expected); ++i) {
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&f) || !w->isEnabled());
            QCOMPARE(w, expected[i]);
        }
    }

    void listShowsTheFolder()
    {
        auto form = makeForm({ QStringLiteral("/SORT") });
        QCOMPARE(form->ListBox1->count(), 4);
        QCOMPARE(form->ListBox1->item(0)->text(), QStringLiteral("beep"));
        QCOMPARE(form->ListBox1->item(1)->text(), QStringLiteral("song"));
        QCOMPARE(form->ListBox1->item(2)->text(), QStringLiteral("tone"));
        QCOMPARE(form->ListBox1->item(3)->text(), QStringLiteral("zulaw"));
        QCOMPARE(EntryOfRow(form->ListBox1, 1)->Kind, 1);
    }

    void infoLabelSizesToItsText()
    {
        auto form = makeForm({ QStringLiteral("/SORT") });
        form->OpenSoundDevice();
        form->ListBox1->setCurrentRow(3); // the mu-law file: a three-line "will not play"
        QCOMPARE(form->Label1->text().count(QLatin1Char('\n')), 2);
        QVERIFY(form->Label1->height() >= 3 * 13);
        QCOMPARE(form->Label1->pos(), QPoint(152, 32));
    }

    void onlyTheLeftButtonPlaysARow()
    {
        auto form = makeForm({ QStringLiteral("/SORT") });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->OpenSoundDevice();
        QWidget* rows = form->ListBox1->viewport();
        const QPoint row0 = form->ListBox1->visualItemRect(form->ListBox1->item(0)).center();
        QTest::mouseClick(rows, Qt::RightButton, {}, row0);
        QTest::mouseClick(rows, Qt::MiddleButton, {}, row0);
        QCOMPARE(form->ListBox1->currentRow(), -1);
        QCOMPARE(form->state().LoadedIndex, -1);
        QTest::mouseClick(rows, Qt::LeftButton, {}, row0);
        QCOMPARE(form->state().LoadedIndex, 0);
    }

    void compactToggle()
    {
        auto form = makeForm();
        TForm1& f = *form;
        QCOMPARE(f.outerWidth(), 335);
        f.ToggleCompact();
        QCOMPARE(f.outerWidth(), 151);
        QCOMPARE(f.height(), 397);
        QVERIFY(f.Bevel2->isHidden() && f.Bevel3->isHidden());
        f.ToggleCompact();
        QCOMPARE(f.size(), QSize(329, 397));
        QVERIFY(!f.Bevel2->isHidden() && !f.Bevel3->isHidden());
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
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {}, point);
        QCOMPARE(form->outerWidth() == 151, toggles);
    }

    void reducedAtStart()
    {
        writeIni("[Sonavo settings]\nWindowX=0x20\nWindowY=40\nReduced=1\n");
        auto form = makeForm();
        QCOMPARE(form->outerWidth(), 151);
        QCOMPARE(form->pos(), QPoint(32, 40));
    }

    void keys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("plays");
        QTest::newRow("space on the list") << "ListBox1" << int(Qt::Key_Space) << true;
        QTest::newRow("space on the stop button") << "BitBtn1" << int(Qt::Key_Space) << false;
        QTest::newRow("space on the About button") << "BitBtn2" << int(Qt::Key_Space) << false;
        QTest::newRow("enter on the stop button") << "BitBtn1" << int(Qt::Key_Return) << true;
        QTest::newRow("space on the loop box") << "Loop" << int(Qt::Key_Space) << true;
    }

    void keys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, plays);
        auto form = makeForm({ QStringLiteral("/SORT") });
        TForm1& f = *form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.OpenSoundDevice();
        {
            QSignalBlocker block(f.ListBox1);
            f.ListBox1->setCurrentRow(0);
        }
        QWidget* target = focus == "ListBox1" ? static_cast<QWidget*>(f.ListBox1)
            : focus == "BitBtn1"              ? static_cast<QWidget*>(f.BitBtn1)
            : focus == "BitBtn2"              ? static_cast<QWidget*>(f.BitBtn2)
                                              : static_cast<QWidget*>(f.Loop);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // The About button would open its modal box on Space: close it as soon as it shows.
        if (target == f.BitBtn2)
            QTimer::singleShot(0, [] {
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
            });
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(f.state().LoadedIndex == 0, plays);
        if (target == f.Loop)
            QVERIFY(f.Loop->isChecked()); // the key was not swallowed
    }

    void escClosesAndSaves()
    {
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->move(100, 120);
        form->ToggleCompact();
        QTest::keyClick(form->ListBox1, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        const QPoint where = form->pos();
        form.reset();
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
