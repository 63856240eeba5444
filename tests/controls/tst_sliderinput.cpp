// KnobSlider's input: knob drag, track paging with the repeat timer, the keyboard, focus,
// and the notifications each of them sends.

#include "ControlsTestKit.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace kit;

namespace {

// A shown window holding one slider, with a line edit to take the focus elsewhere.
struct Host {
    explicit Host(const SliderSetup& setup)
    {
        window.resize(260, 140);
        slider = makeHostedSlider(&window, setup);
        other = new QLineEdit(&window);
        other->setGeometry(220, 4, 30, 20);
        QObject::connect(slider, &KnobSlider::changed, slider,
            [this](KnobSlider* sender) { positions.append(sender->value()); });
        window.show();
    }

    QWidget window;
    KnobSlider* slider;
    QLineEdit* other;
    QList<int> positions; // the value seen by every changed
};

SliderSetup positionAt(int value)
{
    SliderSetup s = kPosition;
    s.settings.value = value;
    return s;
}

void key(QWidget* widget, QEvent::Type type, int code, bool autoRepeat = false)
{
    QKeyEvent event(type, code, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(widget, &event);
}

// Nothing can move the slider by itself any more: the events due have run and none of its
// timers (the paging repeat) is running.
bool settled(const KnobSlider* slider)
{
    QCoreApplication::processEvents();
    const QList<QTimer*> timers = slider->findChildren<QTimer*>();
    return std::none_of(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); });
}

} // namespace

class TestSliderInput : public QObject {
    Q_OBJECT

    testsupport::TempDir m_config;

private slots:
    void initTestCase() { setUpEnvironment(m_config); }

    // Position slider, page 50 = 5 pixels, at 500 (knob Left 61): a hold at x = 100 pages
    // three more times, then snaps under the pointer and stays there.
    void trackPaging()
    {
        Host host(positionAt(500));
        QSignalSpy releases(host.slider, &KnobSlider::released);
        press(host.slider, QPoint(100, 12));
        QCOMPARE(host.positions, QList<int> { 550 });
        QTRY_VERIFY(host.positions.size() >= 6);
        QCOMPARE(host.positions.mid(0, 6), (QList<int> { 550, 600, 650, 700, 758, 758 }));
        QCOMPARE(host.slider->knob()->x(), 89);
        QVERIFY(releases.isEmpty());

        // The pointer moves on while the button is held: the knob pages back toward it, then
        // snaps under it again.
        moveGrabbed(host.slider, host.slider, QPoint(40, 50));
        QTRY_COMPARE(host.positions.last(), 223); // (40 - 15) * 1000 div 112
        QVERIFY(!settled(host.slider)); // the held button keeps paging

        release(host.slider, host.slider, QPoint(40, 50));
        QCOMPARE(releases.count(), 1);
        const qsizetype changes = host.positions.size();
        QVERIFY(settled(host.slider));
        QCOMPARE(host.positions.size(), changes);
    }

    void trackPress_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("expected");
        QTest::newRow("page forward") << QPoint(100, 12) << 550;
        QTest::newRow("within a page: under the pointer") << QPoint(70, 25) << 491;
        QTest::newRow("page back") << QPoint(60, 12) << 450;
    }

    void trackPress()
    {
        QFETCH(QPoint, at);
        Host host(positionAt(500));
        QVERIFY(!host.slider->knob()->geometry().contains(at));
        press(host.slider, at);
        QCOMPARE(host.positions.size(), 1);
        QTEST(host.positions.first(), "expected");
        release(host.slider, host.slider, at);
    }

    void knobDrag()
    {
        Host host(positionAt(500));
        SliderKnob* knob = host.slider->knob();
        QSignalSpy releases(host.slider, &KnobSlider::released);
        press(host.slider, QPoint(72, 10));
        QCOMPARE(host.positions, QList<int> { 508 });
        QCOMPARE(knob->x(), 61);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

        // Every move fires, even one that changes nothing; the grab keeps moves coming
        // from outside the knob.
        moveGrabbed(knob, host.slider, QPoint(72, 10));
        QCOMPARE(host.positions, (QList<int> { 508, 508 }));
        moveGrabbed(knob, host.slider, QPoint(100, 60));
        QCOMPARE(host.positions.last(), 758);
        QVERIFY(releases.isEmpty());

        release(knob, host.slider, QPoint(100, 60));
        QCOMPARE(releases.count(), 1);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Knob and track ignore every button but the left one: a right-button release on the
    // knob reports no release (the position slider would seek on it).
    void otherButtons()
    {
        Host host(positionAt(500));
        QSignalSpy releases(host.slider, &KnobSlider::released);
        const QPoint onKnob(70, 10);
        const QPoint onTrack(20, 25);

        press(host.slider, onKnob, Qt::RightButton);
        QVERIFY(host.positions.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
        release(host.slider->knob(), host.slider, onKnob, Qt::RightButton);
        QVERIFY(releases.isEmpty());

        // A right click during a left drag neither ends the drag nor reports a release.
        press(host.slider, onKnob);
        press(host.slider, onKnob, Qt::RightButton);
        release(host.slider->knob(), host.slider, onKnob, Qt::RightButton);
        QVERIFY(releases.isEmpty());
        QVERIFY(QGuiApplication::overrideCursor());
        release(host.slider->knob(), host.slider, onKnob);
        QCOMPARE(releases.count(), 1);
        QVERIFY(!QGuiApplication::overrideCursor());
        host.positions.clear();
        host.slider->setValue(500);

        press(host.slider, onTrack, Qt::RightButton);
        release(host.slider, host.slider, onTrack, Qt::RightButton);
        QVERIFY(settled(host.slider));
        QVERIFY(host.positions.isEmpty());
        QCOMPARE(releases.count(), 1);
        QCOMPARE(host.slider->value(), 500);
    }

    void disabledIgnoresInput()
    {
        Host host(positionAt(500));
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        host.slider->setFocus();
        host.slider->setEnabled(false);
        QSignalSpy releases(host.slider, &KnobSlider::released);
        press(host.slider, QPoint(100, 12));
        release(host.slider, host.slider, QPoint(100, 12));
        press(host.slider, QPoint(70, 10));
        release(host.slider->knob(), host.slider, QPoint(70, 10));
        key(host.slider, QEvent::KeyPress, Qt::Key_End);
        key(host.slider, QEvent::KeyRelease, Qt::Key_End);
        QVERIFY(settled(host.slider));
        QVERIFY(host.positions.isEmpty());
        QVERIFY(releases.isEmpty());
        QCOMPARE(host.slider->value(), 500);
    }

    // A slider disabled in the middle of a press gets no release from Qt: the press ends
    // there, once, and the timer and the hidden pointer do not outlive it.
    void disabledDuringPress()
    {
        Host host(positionAt(500));
        QSignalSpy releases(host.slider, &KnobSlider::released);
        press(host.slider, QPoint(140, 12));
        host.slider->setEnabled(false);
        QCOMPARE(releases.count(), 1);
        const qsizetype changes = host.positions.size();
        QVERIFY(settled(host.slider));
        QCOMPARE(host.positions.size(), changes);

        host.slider->setEnabled(true);
        press(host.slider, QPoint(host.slider->knob()->x() + 3, 10));
        QVERIFY(QGuiApplication::overrideCursor());
        host.slider->setEnabled(false);
        QCOMPARE(releases.count(), 2);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A window taking the focus in the middle of a press or drag ends it, once.
    void otherWindowEndsPress()
    {
        for (const QPoint at : { QPoint(140, 12), QPoint(70, 10) }) { // track, knob
            Host host(positionAt(500));
            QVERIFY(QTest::qWaitForWindowActive(&host.window));
            QSignalSpy releases(host.slider, &KnobSlider::released);
            press(host.slider, at);
            QWidget box;
            box.resize(80, 40);
            box.show();
            box.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&box));
            QCOMPARE(releases.count(), 1);
            QVERIFY(!QGuiApplication::overrideCursor());
            const qsizetype changes = host.positions.size();
            QVERIFY(settled(host.slider));
            QCOMPARE(host.positions.size(), changes);
        }
    }

    void keys_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("releases");
        // Volume-like vertical slider 0..1000 at 300, line 10, page 100.
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 200 << true;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 400 << true;
        QTest::newRow("End") << int(Qt::Key_End) << 1000 << true;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0 << true;
        QTest::newRow("Left") << int(Qt::Key_Left) << 290 << true;
        QTest::newRow("Up") << int(Qt::Key_Up) << 290 << true;
        QTest::newRow("Right") << int(Qt::Key_Right) << 310 << true;
        QTest::newRow("Down") << int(Qt::Key_Down) << 310 << true;
        QTest::newRow("Insert") << int(Qt::Key_Insert) << 500 << false;
    }

    void keys()
    {
        QFETCH(int, code);
        QFETCH(bool, releases);
        const SliderSetup s { { 0, 0, 41, 113 },
            { .singleStep = 10,
                .pageStep = 100,
                .minimum = 0,
                .maximum = 1000,
                .value = 300,
                .tickInterval = 100,
                .bigTickEvery = 1,
                .orientation = SliderOrientation::Vertical,
                .tickMarks = TickSides::Both } };
        Host host(s);
        QSignalSpy released(host.slider, &KnobSlider::released);
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(host.slider, &down);
        QVERIFY(down.isAccepted());
        QCOMPARE(host.positions.size(), 1);
        QTEST(host.slider->value(), "expected");
        key(host.slider, QEvent::KeyRelease, code);
        QCOMPARE(released.count(), releases ? 1 : 0);
    }

    void otherKeysPassThrough()
    {
        Host host(positionAt(500));
        QSignalSpy released(host.slider, &KnobSlider::released);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(host.slider, &down);
        QVERIFY(!down.isAccepted());
        key(host.slider, QEvent::KeyRelease, Qt::Key_A);
        QVERIFY(host.positions.isEmpty());
        QVERIFY(released.isEmpty());
    }

    // Insert goes half-way on each of the program's ranges; its key-up reports nothing and
    // the next focus loss reports the move.
    void insertKey_data()
    {
        QTest::addColumn<SliderSetup>("setup");
        QTest::addColumn<int>("expected");
        QTest::newRow("pan") << kPan << 0;
        QTest::newRow("volume") << kVolume << -2500;
        QTest::newRow("frequency") << kFrequency << 50050;
        QTest::newRow("position") << kPosition << 500;
    }

    void insertKey()
    {
        QFETCH(SliderSetup, setup);
        Host host(setup);
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        host.slider->setFocus();
        QTRY_VERIFY(host.slider->hasFocus());
        QSignalSpy released(host.slider, &KnobSlider::released);
        QTest::keyClick(host.slider, Qt::Key_Insert);
        QTEST(host.slider->value(), "expected");
        QVERIFY(released.isEmpty());
        host.other->setFocus();
        QTRY_COMPARE(released.count(), 1);
        // Focus comes back: nothing is pending any more.
        host.slider->setFocus();
        QTRY_VERIFY(host.slider->hasFocus());
        host.other->setFocus();
        QTRY_VERIFY(!host.slider->hasFocus());
        QCOMPARE(released.count(), 1);
    }

    // Auto-repeat comes as release/press pairs: one change each, one release at the end.
    void heldArrow()
    {
        Host host(positionAt(500));
        QSignalSpy released(host.slider, &KnobSlider::released);
        key(host.slider, QEvent::KeyPress, Qt::Key_Left);
        for (int i = 0; i < 3; ++i) {
            key(host.slider, QEvent::KeyRelease, Qt::Key_Left, true);
            key(host.slider, QEvent::KeyPress, Qt::Key_Left, true);
        }
        QVERIFY(released.isEmpty());
        key(host.slider, QEvent::KeyRelease, Qt::Key_Left);
        QCOMPARE(host.positions, (QList<int> { 495, 490, 485, 480 }));
        QCOMPARE(released.count(), 1);
    }

    // The arrows are the slider's, even where the window has a shortcut on them.
    void arrowsBeatShortcuts()
    {
        Host host(positionAt(500));
        auto* action = new QAction(&host.window);
        action->setShortcut(Qt::Key_Right);
        host.window.addAction(action);
        QSignalSpy triggered(action, &QAction::triggered);
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        host.slider->setFocus();
        QTRY_VERIFY(host.slider->hasFocus());
        QTest::keyClick(host.slider, Qt::Key_Right);
        QCOMPARE(host.slider->value(), 505);
        QVERIFY(triggered.isEmpty());
    }

    void focusOnClick_data()
    {
        QTest::addColumn<bool>("focusOnClick");
        QTest::addColumn<bool>("tabStop");
        QTest::addColumn<bool>("takesFocus");
        QTest::newRow("main window") << true << true << true;
        QTest::newRow("audio CD mode") << false << false << false;
        QTest::newRow("tab stop only") << false << true << false;
        QTest::newRow("click only") << true << false << true;
    }

    void focusOnClick()
    {
        QFETCH(bool, focusOnClick);
        QFETCH(bool, tabStop);
        QFETCH(bool, takesFocus);
        for (const QPoint at : { QPoint(100, 25), QPoint(70, 10) }) { // track, knob
            Host host(positionAt(500));
            host.slider->setFocusOnClick(focusOnClick);
            host.slider->setTabStop(tabStop);
            QVERIFY(QTest::qWaitForWindowActive(&host.window));
            host.other->setFocus();
            QTRY_VERIFY(host.other->hasFocus());
            const QWidget* target = hit(host.slider, at).first;
            press(host.slider, at);
            release(const_cast<QWidget*>(target), host.slider, at);
            QCOMPARE(host.slider->hasFocus(), takesFocus);
        }
    }
};

QTEST_MAIN(TestSliderInput)
#include "tst_sliderinput.moc"
