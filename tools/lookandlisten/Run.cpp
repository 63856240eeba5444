/*
 * Plays a scripted session on the window in lockstep with its audio. Input goes through step(),
 * which logs it with the current recording offset, performs it and waits for any load to end;
 * render() then produces periods one by one, handles the events they post and fires the position
 * timer on every third. The reader mark, the checked-period count and the frame count are shared
 * by step(), render() and waitForReader(), so that the mix never runs ahead of the reader thread.
 * Failures throw RunFailed.
 */
#include "Run.h"

#include "AudioShim.h"
#include "ReaderWatch.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeySequence>
#include <QPixmap>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <chrono>

namespace lookandlisten {

namespace {

    using Clock = std::chrono::steady_clock;
    // Bounds the wait for a load as well as the wait for a reader.
    constexpr auto kReaderDeadline = std::chrono::seconds(20);
    // After a step the first periods meet a ring that the reader refills for the new place.
    constexpr int kCheckedPeriodsAfterStep = 3;
    // Beyond that, a ring its reader has filled holds far more than this (the CD's 256 sectors,
    // the "/M" stream's 6 s).
    constexpr uint64_t kFramesBetweenReaderChecks = 100 * 588;

    QWidget* knobOf(QWidget* slider)
    {
        const auto children = slider->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (children.isEmpty())
            throw RunFailed("a slider without a knob");
        return children.first();
    }

} // namespace

Run::Run(QWidget* window, const QString& outDir, const QString& session, bool readers)
    : m_window(window)
    , m_outDir(outDir)
    , m_steps(QDir(outDir).filePath(session + QStringLiteral(".steps")))
    , m_readers(readers)
{
    // Must be open before the first log() call, which writes to it.
    if (!m_steps.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw RunFailed("cannot write the steps file");
    const QString recording = QDir(outDir).filePath(session + QStringLiteral(".raw"));
    if (!lookandlisten_record_to(QFile::encodeName(recording).constData()))
        throw RunFailed("cannot write the recording");
    m_positionTimer = control<QTimer>("positionTimer");
    // The timer fires only when the run says so.
    m_positionTimer->installEventFilter(this);
    // These stay zero if the program has not opened a device yet, and the format line then says
    // so.
    int rate = 0, channels = 0, bytes = 0, period = 0;
    lookandlisten_format(&rate, &channels, &bytes, &period);
    log(QStringLiteral("format %1 Hz, %2 channels, %3 bytes per sample, %4 frames per period")
            .arg(rate)
            .arg(channels)
            .arg(bytes)
            .arg(period));
}

// Also runs when a script throws. The steps file is still open here, because members are destroyed
// after this body.
Run::~Run()
{
    if (lookandlisten_most_open() > 1)
        log(QStringLiteral("warning: %1 devices were open at once").arg(lookandlisten_most_open()));
}

// Searches nested children too and compares the whole text, so 1 does not find the button for 10.
QAbstractButton* Run::trackButton(int number) const
{
    auto* box = control<QWidget>("trackBox");
    const QString text = QString::number(number);
    for (auto* button : box->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    throw RunFailed("no track button " + text.toStdString());
}

// Events sent by tick() pass through this filter as well; m_firing is what tells them from the
// timer's own, which are swallowed. The timer itself keeps running, so isActive() still shows
// whether the program wants it.
bool Run::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_positionTimer && event->type() == QEvent::Timer && !m_firing)
        return true;
    return QObject::eventFilter(watched, event);
}

void Run::log(const QString& line)
{
    m_steps.write(
        QByteArray::number(qulonglong(lookandlisten_recorded())) + '\t' + line.toUtf8() + '\n');
    // Flushed line by line so that the steps survive an _exit when the session runs out of time.
    m_steps.flush();
}

void Run::pump()
{
    // Twice: what the first pass posts (layouts, repaints) is handled by the second.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Run::tick()
{
    if (!m_positionTimer->isActive())
        return;
    m_firing = true;
    // QTimer acts only on an event carrying its own id. Delivery is synchronous, so m_firing is
    // set just while the handler runs.
    QTimerEvent event(m_positionTimer->timerId());
    QCoreApplication::sendEvent(m_positionTimer, &event);
    m_firing = false;
    pump();
}

// Needs a wait newer than m_readerMark: with the mark at 7, a count of 7 keeps looping and 8
// returns. An idle reader passes without a new wait, as it will not start one until signalled. No
// events are processed meanwhile.
void Run::waitForReader()
{
    const auto deadline = Clock::now() + kReaderDeadline;
    while (!lookandlisten_reader_known()
        || (lookandlisten_reader_waits() <= m_readerMark && !lookandlisten_reader_idle())) {
        if (Clock::now() > deadline)
            throw RunFailed("the reader thread did not catch up");
        QThread::usleep(200);
    }
    m_framesSinceReader = 0;
}

void Run::waitForLoad()
{
    // A window whose player loads on a thread of its own says so; an older one has no such
    // property and loads within the click.
    QObject* player = m_window->findChild<QObject*>(QStringLiteral("player"));
    if (!player)
        return;
    const auto deadline = Clock::now() + kReaderDeadline;
    while (player->property("loading").toBool()) {
        if (Clock::now() > deadline)
            throw RunFailed("a load did not end");
        QThread::usleep(200);
        // Keeps events flowing, so that notices posted by the loading thread can arrive.
        pump();
    }
}

void Run::step(const QString& what, const std::function<void()>& action)
{
    // The place a step leaves behind in the ring must not depend on how far the reader got.
    if (m_readers && lookandlisten_reader_known())
        waitForReader();
    // Logged before acting, so a step that throws or hangs is still named in the file.
    log(what);
    action();
    pump();
    // Nor may the periods after a click depend on how fast its file loaded.
    waitForLoad();
    // Taken after the action and its load, so that waits from before this point do not count as
    // having caught up.
    m_readerMark = lookandlisten_reader_waits();
    m_checkedPeriods = kCheckedPeriodsAfterStep;
}

void Run::render(int periods)
{
    int rate = 0, channels = 0, bytes = 0, frames = 0;
    for (int i = 0; i < periods; ++i) {
        // With readers on, a step must have started one before the first render, or
        // waitForReader() throws at its deadline. Away from steps, 1024-frame periods are checked
        // every 58 periods, as 58 * 1024 = 59392 is the first multiple to reach 58800.
        if (m_readers
            && (m_checkedPeriods > 0 || m_framesSinceReader >= kFramesBetweenReaderChecks)) {
            waitForReader();
            if (m_checkedPeriods > 0)
                --m_checkedPeriods;
        }
        lookandlisten_render_period();
        if (lookandlisten_late_close())
            throw RunFailed("the engine closed its device a second after the last period: the "
                            "machine was too busy for the run, which would record that as "
                            "silence; run it again");
        lookandlisten_format(&rate, &channels, &bytes, &frames);
        m_framesSinceReader += uint64_t(frames);
        pump(); // what the period posted (a play's end notice) arrives as it would
        // m_periods runs on across calls, so render(2) followed by render(1) ticks once, after the
        // third period.
        if (++m_periods % 3 == 0)
            tick();
        m_readerMark = lookandlisten_reader_waits();
    }
}

void Run::shot(const QString& name)
{
    pump();
    const QImage image = m_window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (!image.save(QDir(m_outDir).filePath(name + QStringLiteral(".png"))))
        throw RunFailed("cannot save screenshot " + name.toStdString());
    log(QStringLiteral("screenshot ") + name);
}

void Run::clickRow(const QString& textStart, int periods)
{
    auto* list = control<QAbstractItemView>("soundList");
    const QAbstractItemModel* model = list->model();
    // The first row that starts with the text wins; a list without a model falls through to the
    // throw.
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!index.data(Qt::DisplayRole).toString().startsWith(textStart))
            continue;
        step(QStringLiteral("click row ") + textStart, [&] {
            // visualRect() is in viewport coordinates, so the click goes to the viewport and not
            // to the list.
            QTest::mouseClick(
                list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        });
        render(periods);
        return;
    }
    throw RunFailed("no row " + textStart.toStdString());
}

void Run::click(QWidget* widget, const QString& what, int periods)
{
    step(QStringLiteral("click ") + what,
        [&] { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); });
    render(periods);
}

void Run::keys(QWidget* slider, const QString& what, std::initializer_list<int> keys, int periods)
{
    // Key events are sent to the slider; the focus change itself is not logged as a step.
    slider->setFocus(Qt::TabFocusReason);
    for (const int key : keys) {
        step(QStringLiteral("key %1 on %2").arg(QKeySequence(key).toString(), what),
            [&] { QTest::keyClick(slider, Qt::Key(key)); });
        render(periods);
    }
}

void Run::dragKnob(QWidget* slider, const QString& what, QPoint by, int moves, int periods)
{
    QWidget* knob = knobOf(slider);
    // Positions are kept in the slider's coordinates because the knob may move under the pointer;
    // each is mapped back to the knob when its event is sent.
    const QPoint start = knob->mapTo(slider, knob->rect().center());
    step(QStringLiteral("press the knob of ") + what,
        [&] { QTest::mousePress(knob, Qt::LeftButton, {}, knob->rect().center()); });
    render(periods);
    QPoint at = start;
    for (int i = 1; i <= moves; ++i) {
        // Multiplying before dividing makes the last move land exactly on start + by. A drag of 30
        // in 3 moves from 12 goes to 22, 32 and 42.
        at = start + by * i / moves;
        step(QStringLiteral("move the knob of %1 to %2,%3").arg(what).arg(at.x()).arg(at.y()),
            [&] { QTest::mouseMove(knob, knob->mapFrom(slider, at)); });
        render(periods);
    }
    step(QStringLiteral("release the knob of ") + what,
        [&] { QTest::mouseRelease(knob, Qt::LeftButton, {}, knob->mapFrom(slider, at)); });
    render(periods);
}

// Renders nothing itself: the caller's next render() shows the effect. A point over no child goes
// to the window.
void Run::doubleClickAt(QPoint windowPoint, const QString& what)
{
    QWidget* target = m_window->childAt(windowPoint);
    if (!target)
        target = m_window;
    const QPoint local = target->mapFrom(m_window, windowPoint);
    step(QStringLiteral("double-click ") + what, [&] {
        QTest::mousePress(target, Qt::LeftButton, {}, local);
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
        QTest::mouseDClick(target, Qt::LeftButton, {}, local);
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
    });
}

} // namespace lookandlisten
