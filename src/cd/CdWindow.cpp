/*
 * Gives the window its CD player look and ties its controls to a CdPlayback. Everything is wired
 * in the constructor: clicks go through m_guard to the playback object, and its signals come back
 * to set buttons and titles. No playback state is kept here, so what the window shows follows from
 * those signals. The playback object is held by reference and has to outlive the clicks.
 */
#include "cd/CdWindow.h"

#include "controls/KnobSlider.h"
#include "playback/CdPlayback.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

// The window is the QObject parent and deletes this object with itself; the connections made below
// end with it.
CdWindow::CdWindow(const CdWindowControls& controls, CdPlayback& playback, Guard guard)
    : QObject(controls.window)
    , m_controls(controls)
    , m_playback(playback)
    , m_guard(std::move(guard))
{
    QWidget* window = m_controls.window;
    window->setWindowIcon(QIcon(m_controls.cdIcon->pixmap()));
    for (QWidget* w : m_controls.fileControls)
        w->hide();
    window->setFixedSize(kClientWidth, kClientHeight);
    m_controls.positionBox->setGeometry(8, 160, 230, m_controls.positionBox->height());
    KnobSlider* slider = m_controls.positionSlider;
    slider->resize(213, slider->height());
    // The slider takes focus neither by click nor by Tab, and the track buttons refuse it too, so
    // using them leaves keyboard focus where it was.
    slider->setFocusOnClick(false);
    slider->setTabStop(false);
    slider->setTickInterval(37);
    slider->setBigTickEvery(3);
    window->setWindowTitle(QStringLiteral("Discora"));
    m_controls.trackBox->show();

    // One exclusive group: a click puts its button down and releases the one that was.
    m_trackGroup = new QButtonGroup(this);
    m_trackGroup->setExclusive(true);
    for (int i = 0; i < kTrackButtons; ++i) {
        auto* button = new QToolButton(m_controls.trackBox);
        // Ten to a row: track 20 has i = 19, so column 9 and row 1, at x = 199, y = 38.
        button->setGeometry((i % 10) * 21 + 10, (i / 10) * 18 + 20, 21, 18);
        button->setText(QString::number(i + 1));
        button->setAccessibleName(QStringLiteral("Track %1").arg(i + 1));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->show();
        m_trackGroup->addButton(button, i + 1);
        m_trackButtons[std::size_t(i)] = button;
    }
    CdPlayback* cd = &m_playback;
    // idClicked fires for clicks but not for setChecked(), so marking the playing track further
    // down does not start it again.
    connect(m_trackGroup, &QButtonGroup::idClicked, this,
        [this, cd](int id) { m_guard([cd, id] { cd->playTrack(id); }); });
    connect(m_controls.randomButton, &QToolButton::clicked, this,
        [this, cd] { m_guard([cd] { cd->playRandomTrack(); }); });
    connect(m_controls.buttonBar, &CdButtonBar::cdButtonClicked, this,
        [this, cd](CdButton button) { m_guard([cd, button] { cd->buttonClicked(button); }); });

    connect(cd, &CdPlayback::trackCountChanged, this, [this](int count) {
        // A count of 0 disables every button; tracks past kTrackButtons have none.
        for (int k = 1; k <= kTrackButtons; ++k)
            m_trackButtons[std::size_t(k - 1)]->setEnabled(k <= count);
    });
    connect(cd, &CdPlayback::captionChanged, this,
        [this](const QString& windowTitle, const QString& positionTitle) {
            m_controls.window->setWindowTitle(windowTitle);
            m_controls.positionBox->setTitle(positionTitle);
        });
    connect(cd, &CdPlayback::downTrackChanged, this, [this](int track, int previous) {
        // The new track may have no button; then the previous one's is looked up instead.
        if (QToolButton* button = trackButton(track))
            button->setChecked(true);
        else if (QToolButton* down = trackButton(previous))
            down->setChecked(false); // refused by the exclusive group: it stays down
    });
}

QToolButton* CdWindow::trackButton(int k) const
{
    // Null outside 1..kTrackButtons, so callers must test the result.
    return k >= 1 && k <= kTrackButtons ? m_trackButtons[std::size_t(k - 1)] : nullptr;
}
