// What the main window draws and wakes for around a sound: during a WAV load only the loading
// box's gauge is drawn and the box hides the position box entirely; the position tick runs
// only while a sound plays, and the knob still ends where the sound leaves it.

#include "app/CommandLine.h"
#include "controls/KnobSlider.h"
#include "controls/LoadingGauge.h"
#include "playback/Player.h"
#include "support/WaitFor.h"
#include "support/WavWriter.h"
#include "support/WindowControl.h"
#include "ui/MainWindow.h"
#include "ui/OpaqueGroupBox.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using testsupport::control;

namespace {

// 16-bit stereo 44100 Hz PCM of `frames` frames.
void writeWav(const QString& path, int frames)
{
    testsupport::writeFile(QFile::encodeName(path).toStdString(),
        testsupport::pcmFile(2, 44100, 16, testsupport::quietSquare16(frames)));
}

// Counts each widget's paints while the loading box is shown.
class PaintsDuringLoad : public QObject {
public:
    explicit PaintsDuringLoad(QWidget* loadingBox)
        : m_loadingBox(loadingBox)
    {
        qApp->installEventFilter(this);
    }
    ~PaintsDuringLoad() override { qApp->removeEventFilter(this); }
    QHash<QWidget*, int> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_loadingBox->isVisible())
            ++paints[static_cast<QWidget*>(watched)];
        return false;
    }

private:
    QWidget* m_loadingBox;
};

} // namespace

class TestWindowRepaint : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_folder;

    std::unique_ptr<MainWindow> shownWindow()
    {
        auto window = std::make_unique<MainWindow>(
            parseCommandLine({ "/SORT", QFile::encodeName(m_folder.path()).toStdString() }));
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        window->openSoundDevice();
        return window;
    }

    void clickRow(MainWindow& window, int row)
    {
        auto* list = control<QListWidget>(window, "soundList");
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        writeWav(m_folder.filePath(QStringLiteral("a long.wav")), 300000); // 1.2 MB: the box shows
        writeWav(m_folder.filePath(QStringLiteral("b short.wav")), 4410);
    }

    // A box drawn from its cached picture looks exactly as the style draws a group box over
    // the same background, also after its caption, state or font change.
    void opaqueBoxLooksAsAGroupBox_data()
    {
        QTest::addColumn<QString>("change");
        for (const char* change : { "none", "caption", "disabled", "font", "resized" })
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void opaqueBoxLooksAsAGroupBox()
    {
        QFETCH(QString, change);
        QWidget host;
        host.resize(200, 90);
        auto* plain = new QGroupBox(QStringLiteral("Position"), &host);
        auto* cached = new OpaqueGroupBox(QStringLiteral("Position"), &host);
        QVERIFY(cached->testAttribute(Qt::WA_OpaquePaintEvent));
        for (QGroupBox* box : { plain, static_cast<QGroupBox*>(cached) })
            box->setGeometry(10, 10, 161, 57);
        auto look = [&](QGroupBox* box) {
            plain->setVisible(box == plain);
            cached->setVisible(box == cached);
            return host.grab().toImage();
        };
        QCOMPARE(look(cached), look(plain)); // drawn once: the picture is made
        for (QGroupBox* box : { plain, static_cast<QGroupBox*>(cached) }) {
            if (change == QLatin1String("caption"))
                box->setTitle(QStringLiteral("22050Hz"));
            else if (change == QLatin1String("disabled"))
                box->setEnabled(false);
            else if (change == QLatin1String("font"))
                box->setFont(QFont(box->font().family(), 14, QFont::Bold));
            else if (change == QLatin1String("resized"))
                box->resize(120, 70);
        }
        QCOMPARE(look(cached), look(plain));
    }

    // Nothing of the position box (caption, slider, knob) shows through the loading box.
    void loadingBoxHidesThePositionBox()
    {
        auto window = shownWindow();
        QVERIFY(window);
        control<KnobSlider>(*window, "positionSlider")->setValue(500); // where the gauge sits
        QWidget* loadingBox = control(*window, "loadingBox");
        loadingBox->show();
        const QRect box = loadingBox->geometry();
        const QImage covered = window->grab(box).toImage();
        control(*window, "positionBox")->hide();
        const QImage alone = window->grab(box).toImage();
        QCOMPARE(covered, alone);
    }

    // A load draws the gauge at each visible step, nothing beneath the box, and nothing else
    // more than once (the row just selected is drawn with the box).
    void loadDrawsOnlyTheGauge()
    {
        auto window = shownWindow();
        QVERIFY(window);
        QWidget* loadingBox = control(*window, "loadingBox");
        QWidget* gauge = control<LoadingGauge>(*window, "loadingGauge");
        QWidget* positionBox = control(*window, "positionBox");
        PaintsDuringLoad during(loadingBox);
        // Each block of the load waits for the gauge to show the one before: a load of 1.2 MB
        // that lasts ten frames.
        auto advances = std::make_shared<std::atomic<int>>(0);
        connect(&window->player(), &Player::loadAdvanced, this, [advances] { ++*advances; });
        window->player().setLoadPacing(0, [advances] {
            const int seen = advances->load();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (advances->load() == seen && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        clickRow(*window, 0);
        QCOMPARE(window->player().state().loadedRow, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window->player().isLoading(), 20000);
        QVERIFY(loadingBox->isHidden());
        QVERIFY(window->player().state().loaded);
        QVERIFY2(during.paints.value(gauge) >= 10,
            qPrintable(QString::number(during.paints.value(gauge))));
        for (auto it = during.paints.cbegin(); it != during.paints.cend(); ++it) {
            const QString what = QString::fromLatin1(it.key()->metaObject()->className());
            QVERIFY2(it.key() != positionBox && !positionBox->isAncestorOf(it.key()),
                qPrintable(what + QStringLiteral(" under the loading box was drawn")));
            if (it.key() != gauge)
                QVERIFY2(it.value() == 1, qPrintable(what + QStringLiteral(" drawn again")));
        }
    }

    // The tick runs while a sound plays and stops with it; the knob ends where the sound is.
    void tickRunsOnlyWhilePlaying()
    {
        auto window = shownWindow();
        QVERIFY(window);
        auto* timer = control<QTimer>(window->player(), "positionTimer");
        auto* slider = control<KnobSlider>(*window, "positionSlider");
        QVERIFY(!timer->isActive()); // nothing plays yet

        clickRow(*window, 1); // a tenth of a second, once
        QVERIFY(testsupport::waitFor([&] { return !window->player().isLoading(); }));
        QVERIFY(timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 5000);
        const int ended = slider->value();
        window->player().updatePosition();
        QCOMPARE(slider->value(), ended); // as the next tick would show

        control<QCheckBox>(*window, "loopBox")->click(); // loops from where it stands
        QVERIFY(timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(slider->value() > 0, 5000);
        control<QPushButton>(*window, "stopButton")->click();
        QVERIFY(!timer->isActive());
        QCOMPARE(slider->value(), 0); // stopped and rewound, shown at once
    }
};

QTEST_MAIN(TestWindowRepaint)
#include "tst_windowrepaint.moc"
