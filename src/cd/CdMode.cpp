/*
 * Runs the window as a CD player: it opens the disc, rebuilds the window, turns clicks into player
 * commands and follows the drive by polling. setUp() comes first, since the later calls use the
 * track buttons it creates. On each tick updatePosition() has pollCdStatus() read the drive into
 * the members, then brings slider, captions and track button into line. The player's time format
 * is shared by all of this: button actions count on TMSF, and whoever switches to milliseconds
 * must switch back.
 */
#include "cd/CdMode.h"

#include "state/SharedState.h"
#include "controls/KnobSlider.h"
#include "platform/cdaudio/CdPlayer.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QRandomGenerator>
#include <QToolButton>

#include <algorithm>
#include <climits>

using cdaudio::Mode;
using cdaudio::TimeFormat;

QString zeroPadded(int32_t value, int32_t width)
{
    // Adding 1000000000 supplies the leading zeros: 7 with width 2 becomes "1000000007", whose
    // last two digits are "07". A longer number loses its front digits, 123 giving "23". The sum
    // is made in 64 bits because a large value would overflow 32.
    const QString text = QString::number(int64_t(value) + 1000000000);
    return text.right(std::clamp(width, 0, int32_t(text.size())));
}

CdMode::CdMode(
    SharedState& state, const CdWindowControls& controls, QRandomGenerator& random, Guard guard)
    : CdMode(state, controls, random, std::move(guard), std::make_unique<cdaudio::CdPlayer>())
{
}

CdMode::CdMode(SharedState& state, const CdWindowControls& controls, QRandomGenerator& random,
    Guard guard, std::unique_ptr<cdaudio::CdPlayer> player)
    : m_state(state)
    , m_c(controls)
    , m_random(random)
    , m_guard(std::move(guard))
    , m_player(std::move(player))
{
}

CdMode::~CdMode()
{
    if (m_c.buttonBar)
        m_c.buttonBar->setPlayer(nullptr); // the bar outlives the player it acted on
}

void CdMode::setUp(const std::string& device)
{
    openAndSetUp([&] { m_player->open(device); });
}

void CdMode::setUp(std::unique_ptr<cdaudio::Disc> disc)
{
    // The disc is moved out inside the function, so openAndSetUp() may call it once only.
    // Capturing by reference is fine, as the call happens before setUp() returns.
    openAndSetUp([&] { m_player->open(std::move(disc)); });
}

void CdMode::openAndSetUp(const std::function<void()>& open)
{
    // Opening comes first, so an exception from it leaves the window and playMode as they were.
    open(); // the player starts in TMSF, the format every button action works in
    setUpWindow();
}

// Meant to run once: a second run would put another set of track buttons over the first and
// connect the signals again.
void CdMode::setUpWindow()
{
    QWidget* window = m_c.window;
    window->setWindowIcon(QIcon(m_c.cdIcon->pixmap()));
    for (QWidget* w : m_c.fileControls)
        w->hide();
    window->setFixedSize(kClientWidth, kClientHeight);
    m_c.positionBox->setGeometry(8, 160, 230, m_c.positionBox->height());
    KnobSlider* slider = m_c.positionSlider;
    slider->resize(213, slider->height());
    slider->setFocusOnClick(false);
    slider->setTabStop(false);
    slider->setTickInterval(37);
    slider->setBigTickEvery(3);
    window->setWindowTitle(QStringLiteral("Discora"));
    m_c.trackBox->show();

    // One exclusive group: a click puts its button down and releases the one that was.
    m_trackGroup = new QButtonGroup(this);
    m_trackGroup->setExclusive(true);
    for (int i = 0; i < kTrackButtons; ++i) {
        auto* button = new QToolButton(m_c.trackBox);
        // Ten buttons to a row: track 12 has i = 11, so column 1 and row 1, at x = 31, y = 38.
        button->setGeometry((i % 10) * 21 + 10, (i / 10) * 18 + 20, 21, 18);
        button->setText(QString::number(i + 1));
        button->setAccessibleName(QStringLiteral("Track %1").arg(i + 1));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->show();
        // The id is the track number itself, which idClicked hands straight to playTrack().
        m_trackGroup->addButton(button, i + 1);
        m_trackButtons[std::size_t(i)] = button;
    }
    connect(m_trackGroup, &QButtonGroup::idClicked, this,
        [this](int id) { m_guard([this, id] { playTrack(id); }); });
    connect(m_c.randomButton, &QToolButton::clicked, this,
        [this] { m_guard([this] { playRandomTrack(); }); });
    m_c.buttonBar->setPlayer(m_player.get());
    connect(m_c.buttonBar, &CdButtonBar::cdButtonClicked, this, &CdMode::cdButtonClicked,
        Qt::DirectConnection);
    m_state.playMode = PlayMode::Cd;
}

QToolButton* CdMode::trackButton(int k) const
{
    // Tracks count from 1, the array from 0. Null for a number without a button, which
    // updatePosition() relies on for discs with more tracks than buttons.
    return k >= 1 && k <= kTrackButtons ? m_trackButtons[std::size_t(k - 1)] : nullptr;
}

// Reads the drive into the members without touching slider or captions. With a valid position it
// leaves the player in milliseconds, so that the caller can ask for the track's start and length;
// otherwise it does not change the format.
void CdMode::pollCdStatus()
{
    Mode mode = m_player->mode();
    m_noDisc = mode == Mode::NotReady || mode == Mode::Open;
    const int32_t count = m_noDisc ? 0 : m_player->tracks();
    // The buttons are touched only when the count changes. A disc of 12 tracks enables 1 to 12; no
    // disc counts as 0 and disables them all.
    if (count != m_trackCount) {
        m_trackCount = count;
        for (int k = 1; k <= kTrackButtons; ++k)
            m_trackButtons[std::size_t(k - 1)]->setEnabled(k <= m_trackCount);
    }
    // Read again after the track count, so that the position is judged by the latest mode.
    mode = m_player->mode();
    m_positionValid = mode == Mode::Stopped || mode == Mode::Playing || mode == Mode::Paused;
    if (m_positionValid) {
        // TMSF comes first because it carries the track number, which the millisecond step then
        // needs to find the track's start.
        m_player->setTimeFormat(TimeFormat::Tmsf);
        m_tmsf = m_player->position();
        m_track = cdaudio::tmsfTrack(m_tmsf);
        m_player->setTimeFormat(TimeFormat::Milliseconds);
        // The caller puts TMSF back.
        m_trackOffset = int32_t(m_player->position() - m_player->trackPosition(m_track));
    } else {
        m_track = 1;
        m_tmsf = 1; // track 1 at 0:00
        m_trackOffset = 0;
    }
}

void CdMode::updateCdCaption()
{
    if (m_noDisc) {
        m_c.window->setWindowTitle(QStringLiteral("Discora"));
        m_c.positionBox->setTitle(QStringLiteral("Waiting for an audio CD"));
        return;
    }
    m_c.window->setWindowTitle(
        QStringLiteral("Discora - Track %1/%2").arg(m_track).arg(m_player->tracks()));
    // Minutes and seconds are those within the track: 2 minutes 5 seconds shows as "Time 2:05".
    m_c.positionBox->setTitle(QStringLiteral("Time %1:%2")
                                  .arg(cdaudio::tmsfMinutes(m_tmsf))
                                  .arg(zeroPadded(cdaudio::tmsfSeconds(m_tmsf), 2)));
}

void CdMode::updatePosition()
{
    pollCdStatus();
    if (m_positionValid) {
        const int64_t length = m_player->trackLength(m_track); // milliseconds, from the poll
        // Guards the division below; with no length the slider stays where it is.
        if (length > 0) {
            KnobSlider* slider = m_c.positionSlider;
            // 64 bits: 1001 times an offset past about 35 minutes exceeds 32.
            const int64_t range = int64_t(slider->minimum()) + slider->maximum() + 1;
            // Maps the offset onto the slider: at 120000 ms of 240000, with a slider of 0..1000,
            // 1001 * 120000 / 240000 gives 500.
            const int64_t at = range * m_trackOffset / length;
            slider->setValue(int(std::clamp<int64_t>(at, INT_MIN, INT_MAX)));
        }
        m_player->setTimeFormat(TimeFormat::Tmsf);
    }
    updateCdCaption();
    // Compared with the track of the last update, so the buttons are left alone while one track
    // plays on.
    if (m_track != m_downTrack) {
        if (QToolButton* button = trackButton(m_track))
            button->setChecked(true);
        else if (QToolButton* down = trackButton(m_downTrack))
            down->setChecked(false); // refused by the exclusive group: it stays down
        m_downTrack = m_track;
    }
}

void CdMode::positionReleased()
{
    // Judges by the last poll; without a position then, there is no track to seek in.
    if (!m_positionValid)
        return;
    // Only the poll, not updatePosition(), which would move the slider off the place the user
    // chose before it is read below.
    pollCdStatus();
    // A drive that changed since the last tick (the door opened) leaves the format at TMSF:
    // its track start and length would be no milliseconds to seek by.
    if (!m_positionValid)
        return;
    const int64_t start = m_player->trackPosition(m_track);
    const int64_t length = m_player->trackLength(m_track);
    KnobSlider* slider = m_c.positionSlider;
    const int64_t range = int64_t(slider->minimum()) + slider->maximum() + 1;
    // The inverse of the mapping in updatePosition(), counted from the track's start: start
    // 185000, length 240000 and slider 500 of 1001 give 185000 + 119880 = 304880 ms.
    m_player->setStartPos(uint32_t(start + length * slider->value() / range));
    m_player->play();
    // Put back only after play(), because the start position was given in milliseconds.
    m_player->setTimeFormat(TimeFormat::Tmsf);
}

void CdMode::playTrack(int track)
{
    m_track = track;
    const int count = m_player->tracks();
    if (count < m_track) {
        m_track = count;
        // Say track 15 is clicked on a disc of 12 while 12 plays: button 15 is down, yet m_track
        // equals the old m_downTrack. Without this reset the next tick would see no change and
        // leave 15 down.
        m_downTrack = kNoTrack; // the next tick puts the played track's button down
    }
    // In TMSF a bare track number means that track at 0:00, so no conversion is needed.
    m_player->setStartPos(uint32_t(m_track));
    m_player->play();
}

void CdMode::playRandomTrack()
{
    const int count = m_player->tracks();
    // bounded(count) yields 0 to count - 1, and the 1 added below makes that a track number. It is
    // not called with a count of 0; track 1 is asked for then.
    const int drawn = count > 0 ? int(m_random.bounded(count)) : 0;
    m_player->setStartPos(uint32_t(drawn + 1));
    // m_track is left alone here; the next poll reads the drawn track from the drive.
    m_player->play();
}

void CdMode::cdButtonClicked(CdButtonBar::Button button, bool& doDefault)
{
    if (button != CdButtonBar::Button::Stop)
        return;
    m_player->stop();
    m_player->setPosition(uint32_t(m_track)); // the start of the current track
    doDefault = false;
}

// Stops without setting a position, unlike the Stop button, which also goes to the start of the
// current track.
void CdMode::stop() { m_player->stop(); }
