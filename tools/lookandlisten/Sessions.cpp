#include "Sessions.h"

#include "Run.h"

#include <QAbstractButton>
#include <QPoint>

namespace lookandlisten {

namespace {

    QAbstractButton* barButton(Run& run, const QString& name)
    {
        auto* bar = run.control<QWidget>("cdButtonBar");
        for (auto* button : bar->findChildren<QAbstractButton*>()) {
            if (button->accessibleName() == name || button->toolTip() == name)
                return button;
        }
        throw RunFailed("no CD bar button " + name.toStdString());
    }

    // Where MIDI can play the SoundFont loads in the background from the start; a MIDI open
    // waits for it. A session that played no MIDI ends with one, so that the program does not
    // quit in the middle of the load, which can crash it on its way out.
    void letTheSoundFontLoad(Run& run) { run.clickRow(QStringLiteral("Drum Loop"), 0); }

    // The demo folder: WAV rows, every slider, the loop box, Stop and Defaults, a MIDI file
    // with a seek and a loop, then the compact form.
    void files(Run& run)
    {
        auto* volume = run.control<QWidget>("volumeSlider");
        auto* pan = run.control<QWidget>("panSlider");
        auto* rate = run.control<QWidget>("rateSlider");
        auto* position = run.control<QWidget>("positionSlider");
        auto* loop = run.control<QWidget>("loopBox");
        auto* stop = run.control<QWidget>("stopButton");
        auto* defaults = run.control<QWidget>("defaultsButton");
        run.control<QWidget>("aboutButton");
        run.control<QWidget>("loadingBox");
        run.control<QWidget>("loadingGauge");

        run.shot(QStringLiteral("start"));
        run.clickRow(QStringLiteral("Morning Chord"), 12);
        run.shot(QStringLiteral("wav"));
        run.keys(
            volume, QStringLiteral("volume"), { Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown }, 6);
        run.dragKnob(pan, QStringLiteral("pan"), QPoint(-14, 0), 3, 4);
        run.keys(rate, QStringLiteral("rate"),
            { Qt::Key_Up, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageDown }, 6);
        run.dragKnob(position, QStringLiteral("position"), QPoint(40, 0), 4, 3);
        run.render(10);
        run.shot(QStringLiteral("wav-moved"));
        run.click(defaults, QStringLiteral("Defaults"), 12);

        run.clickRow(QStringLiteral("Doorbell"), 6);
        run.click(loop, QStringLiteral("loop sound (on)"), 80);
        run.click(loop, QStringLiteral("loop sound (off)"), 40);
        run.clickRow(QStringLiteral("Doorbell"), 6);
        run.click(stop, QStringLiteral("Stop"), 6);

        run.clickRow(QStringLiteral("Ode to Joy"), 60);
        run.shot(QStringLiteral("midi"));
        run.dragKnob(position, QStringLiteral("position"), QPoint(50, 0), 3, 4);
        run.render(30);
        run.click(loop, QStringLiteral("loop sound (on)"), 6);
        // To the end: the play ends there and the loop starts it again.
        run.dragKnob(position, QStringLiteral("position"), QPoint(200, 0), 2, 2);
        run.render(60);
        run.click(stop, QStringLiteral("Stop"), 6);
        run.click(loop, QStringLiteral("loop sound (off)"), 6);

        // Between the list and the controls only the backdrop takes the double-click.
        run.doubleClickAt(QPoint(140, 200), QStringLiteral("between the list and the controls"));
        run.render(3);
        run.shot(QStringLiteral("compact"));
    }

    // "/M": WAV files through the media layer, with a seek and a loop. MIDI plays there as in
    // the demo session; it comes last and unheard, as with no stream open the periods would
    // have no reader to wait for.
    void layer(Run& run)
    {
        auto* position = run.control<QWidget>("positionSlider");
        auto* loop = run.control<QWidget>("loopBox");
        auto* stop = run.control<QWidget>("stopButton");
        run.clickRow(QStringLiteral("Morning Chord"), 30);
        run.shot(QStringLiteral("layer"));
        run.dragKnob(position, QStringLiteral("position"), QPoint(40, 0), 2, 2);
        run.render(30);
        run.click(loop, QStringLiteral("loop sound (on)"), 6);
        run.dragKnob(position, QStringLiteral("position"), QPoint(200, 0), 2, 2);
        run.render(40);
        run.click(loop, QStringLiteral("loop sound (off)"), 6);
        run.click(stop, QStringLiteral("Stop"), 6);
        run.clickRow(QStringLiteral("Doorbell"), 20);
        run.click(stop, QStringLiteral("Stop"), 6);
        letTheSoundFontLoad(run);
    }

    void wallpaper(Run& run)
    {
        run.control<QWidget>("soundList");
        run.shot(QStringLiteral("wallpaper-sort"));
        letTheSoundFontLoad(run);
    }

    // The CD window on the generated disc: track buttons, a seek, pause and play, stop.
    void cd(Run& run)
    {
        auto* position = run.control<QWidget>("positionSlider");
        run.control<QWidget>("randomButton");
        run.render(3); // one tick shows the disc's first state
        run.shot(QStringLiteral("cd"));
        run.click(run.trackButton(2), QStringLiteral("track 2"), 40);
        run.shot(QStringLiteral("cd-playing"));
        run.dragKnob(position, QStringLiteral("position"), QPoint(60, 0), 2, 2);
        run.render(40);
        run.click(barButton(run, QStringLiteral("Pause")), QStringLiteral("Pause"), 10);
        run.click(barButton(run, QStringLiteral("Play")), QStringLiteral("Play"), 20);
        run.click(run.trackButton(1), QStringLiteral("track 1"), 30);
        run.click(barButton(run, QStringLiteral("Stop")), QStringLiteral("Stop"), 6);
        run.shot(QStringLiteral("cd-stopped"));
    }

} // namespace

const std::vector<Session>& sessions()
{
    static const std::vector<Session> all {
        { QStringLiteral("files"), false, files },
        { QStringLiteral("layer"), true, layer },
        { QStringLiteral("wallpaper"), false, wallpaper },
        { QStringLiteral("cd"), true, cd },
    };
    return all;
}

} // namespace lookandlisten
