/*
 * Runs an audio CD through a cdaudio::CdPlayer and reports its state as signals. updatePosition()
 * is the periodic step: it polls the drive, then emits the slider position, the caption and the
 * track button to put down. The poll's results stay in members that the caption, the seek and the
 * Stop button use later. Commands go straight to the player, and their effect shows at the next
 * poll.
 */
#include "playback/CdPlayback.h"

#include "platform/cdaudio/CdPlayer.h"
#include "playback/Player.h"

#include <QDateTime>

#include <algorithm>
#include <climits>

using cdaudio::Mode;
using cdaudio::TimeFormat;

// Adds a leading 1 and cuts it off again: 7 at width 2 becomes 1000000007, then "07". Higher
// digits are cut as well, so 123 at width 2 gives "23". The sum is made in 64 bits so that it
// cannot overflow.
QString zeroPadded(int32_t value, int32_t width)
{
    const QString text = QString::number(int64_t(value) + 1000000000);
    return text.right(std::clamp(width, 0, int32_t(text.size())));
}

// A null cdPlayer is replaced by a default one, so the methods use m_cdPlayer without testing it.
CdPlayback::CdPlayback(Player& player, std::unique_ptr<cdaudio::CdPlayer> cdPlayer)
    : m_player(player)
    , m_cdPlayer(cdPlayer ? std::move(cdPlayer) : std::make_unique<cdaudio::CdPlayer>())
    , m_random(quint32(QDateTime::currentMSecsSinceEpoch()))
{
}

CdPlayback::~CdPlayback() = default;

// The player starts in TMSF, the format every button action works in.
void CdPlayback::open(const std::string& device) { m_cdPlayer->open(device); }

void CdPlayback::open(std::unique_ptr<cdaudio::Disc> disc) { m_cdPlayer->open(std::move(disc)); }

cdaudio::CdPlace CdPlayback::place() const
{
    return m_cdPlayer->isOpen() ? m_cdPlayer->place() : cdaudio::CdPlace {};
}

// Copies the drive's place into the members. With no current track they fall back to track 1 at
// 0:00 with zero length, so the caption still has values to show.
void CdPlayback::pollCdStatus()
{
    const cdaudio::CdPlace place = m_cdPlayer->place();
    m_noDisc = place.mode == Mode::NotReady || place.mode == Mode::Open;
    const int32_t count = m_noDisc ? 0 : place.tracks;
    if (count != m_trackCount) {
        m_trackCount = count;
        emit trackCountChanged(m_trackCount);
    }
    m_positionValid = place.track >= 1;
    if (m_positionValid) {
        m_tmsf = place.tmsf;
        m_track = place.track;
        // Two whole milliseconds apart, as the track's place and length are told.
        m_trackOffset = int32_t(place.positionOnDiscMs - place.trackStartMs);
        m_trackLength = place.trackLengthMs;
        m_trackStart = place.trackStartMs;
    } else {
        m_track = 1;
        m_tmsf = 1; // track 1 at 0:00
        m_trackOffset = 0;
        m_trackLength = 0;
        m_trackStart = 0;
    }
}

void CdPlayback::updateCdCaption()
{
    if (m_noDisc) {
        emit captionChanged(QStringLiteral("Discora"), QStringLiteral("Waiting for an audio CD"));
        return;
    }
    emit captionChanged(QStringLiteral("Discora - Track %1/%2").arg(m_track).arg(m_trackCount),
        QStringLiteral("Time %1:%2")
            .arg(cdaudio::tmsfMinutes(m_tmsf))
            .arg(zeroPadded(cdaudio::tmsfSeconds(m_tmsf), 2)));
}

void CdPlayback::updatePosition()
{
    pollCdStatus();
    // The length test also keeps the division below from dividing by zero.
    if (m_positionValid && m_trackLength > 0) {
        // 64 bits: the steps times an offset past about 35 minutes exceed 32.
        const int64_t at = int64_t(Player::kPositionSteps) * m_trackOffset / m_trackLength;
        emit m_player.positionChanged(int(std::clamp<int64_t>(at, INT_MIN, INT_MAX)));
    }
    updateCdCaption();
    // Signals a change of track once; playTrack() resets m_downTrack to force the signal at the
    // next update.
    if (m_track != m_downTrack) {
        emit downTrackChanged(m_track, m_downTrack);
        m_downTrack = m_track;
    }
}

// Turns a slider step into a place on the disc: in a track of 200000 ms starting at 60000 ms, a
// quarter of kPositionSteps gives 110000 ms. Polling first makes the start and length those of the
// track playing now.
void CdPlayback::releasePosition(int32_t step)
{
    if (!m_positionValid)
        return;
    pollCdStatus();
    // A drive that changed since the last tick (the door opened) has no track to seek in.
    if (!m_positionValid)
        return;
    const int64_t at = m_trackStart + m_trackLength * step / Player::kPositionSteps;
    m_cdPlayer->setTimeFormat(TimeFormat::Milliseconds);
    m_cdPlayer->setStartPos(uint32_t(at));
    m_cdPlayer->play();
    // The other methods pass bare track numbers, which need TMSF again.
    m_cdPlayer->setTimeFormat(TimeFormat::Tmsf);
}

// A number past the last track plays the last one: 12 on a disc of 10 starts track 10.
void CdPlayback::playTrack(int track)
{
    m_track = track;
    const int count = m_cdPlayer->tracks();
    if (count < m_track)
        m_track = count;
    // The next tick puts down the button of the track that plays, which is not the clicked
    // one when that is a data track.
    m_downTrack = kNoTrack;
    m_cdPlayer->setStartPos(uint32_t(m_track));
    m_cdPlayer->play();
}

void CdPlayback::playRandomTrack()
{
    const int count = m_cdPlayer->tracks();
    // bounded() draws from 0 to count - 1, and adding 1 makes it a track number. Without tracks
    // nothing is drawn and track 1 is asked for.
    const int drawn = count > 0 ? int(m_random.bounded(count)) : 0;
    m_cdPlayer->setStartPos(uint32_t(drawn + 1));
    m_cdPlayer->play();
}

void CdPlayback::buttonClicked(CdButton button)
{
    switch (button) {
    case CdButton::Play:
        m_cdPlayer->play();
        break;
    case CdButton::Pause:
        // This button toggles, unlike pause() below, which does nothing unless the disc is
        // playing.
        if (m_cdPlayer->mode() == Mode::Paused)
            m_cdPlayer->resume();
        else
            m_cdPlayer->pause();
        break;
    case CdButton::Stop:
        m_cdPlayer->stop();
        m_cdPlayer->setPosition(uint32_t(m_track)); // the start of the current track
        break;
    case CdButton::Next:
        m_cdPlayer->next();
        break;
    case CdButton::Prev:
        m_cdPlayer->previous();
        break;
    case CdButton::Eject:
        m_cdPlayer->eject();
        break;
    }
}

// A paused disc goes on through resume(); in other modes the player gets a plain play().
void CdPlayback::play()
{
    if (m_cdPlayer->mode() == Mode::Paused)
        m_cdPlayer->resume();
    else
        m_cdPlayer->play();
}

void CdPlayback::pause()
{
    if (m_cdPlayer->mode() == Mode::Playing)
        m_cdPlayer->pause();
}

void CdPlayback::stop() { m_cdPlayer->stop(); }

bool CdPlayback::isPlaying() const
{
    return m_cdPlayer->isOpen() && m_cdPlayer->mode() == Mode::Playing;
}
