#pragma once
// One scripted run inside the program: finds the window's controls by object name, drives them
// through real input, renders the sound a fixed number of device periods after each step and
// takes the screenshots. Everything it does happens on the UI thread, so a run of the same
// program is the same run every time.

#include <QFile>
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>

class QAbstractButton;
class QTimer;
class QWidget;

namespace lookandlisten {

// A control that is missing, a wait that ran out: the run cannot go on.
struct RunFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Run : public QObject {
public:
    // `outDir` receives <session>.raw, <session>.steps and the screenshots. `readers`: the
    // mix depends on a reader thread (CD, "/M" stream), which the periods then wait for.
    Run(QWidget* window, const QString& outDir, const QString& session, bool readers);
    ~Run() override;

    // A control by its object name, of at least type T.
    template <typename T> T* control(const char* name) const
    {
        T* found = findControl<T>(name);
        if (!found)
            throw RunFailed(std::string("no control named ") + name);
        return found;
    }
    QAbstractButton* trackButton(int number) const; // "1".."50" in the track box

    // Every step is logged with the recording's byte offset at which it happened.
    void step(const QString& what, const std::function<void()>& action);
    // Renders `periods` device periods; the position timer fires every third, about as often
    // as its 50 ms interval comes round in that much sound.
    void render(int periods);
    void shot(const QString& name);

    // Input.
    void clickRow(const QString& textStart, int periods);
    void click(QWidget* widget, const QString& what, int periods);
    void keys(QWidget* slider, const QString& what, std::initializer_list<int> keys, int periods);
    // Presses the knob, moves it by `by` (slider pixels) in `moves` equal moves, then releases
    // it; `periods` after every event.
    void dragKnob(QWidget* slider, const QString& what, QPoint by, int moves, int periods);
    // A double-click at a window point, delivered to the control Qt's hit test finds there.
    void doubleClickAt(QPoint windowPoint, const QString& what);

    QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename T> T* findControl(const char* name) const;
    void pump();
    void tick();
    void log(const QString& line);
    // Waits until a reader thread has entered a wait since the last mark, or sits in a wait
    // without a timeout that nothing has signalled: it has read all it could by then, so its
    // ring holds what the next periods take.
    void waitForReader();
    void waitForLoad();

    QWidget* m_window;
    QString m_outDir;
    QFile m_steps;
    QTimer* m_positionTimer = nullptr;
    bool m_firing = false; // the tick the run fires itself passes the timer's filter
    uint64_t m_periods = 0;

    bool m_readers;
    uint64_t m_readerMark = 0; // reader waits counted at the last step or period
    int m_checkedPeriods = 0; // periods after a step that each wait for the reader
    uint64_t m_framesSinceReader = 0; // rendered since the reader last caught up
};

} // namespace lookandlisten

#include <QWidget>

#include <QCoreApplication>

// In the window, or elsewhere under the application object (a timer need not be the window's).
template <typename T> T* lookandlisten::Run::findControl(const char* name) const
{
    const QString objectName = QString::fromLatin1(name);
    if (T* found = m_window->findChild<T*>(objectName))
        return found;
    return QCoreApplication::instance()->findChild<T*>(objectName);
}
