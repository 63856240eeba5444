/*
 * Presents the CD player to desktop media controls in MPRIS terms and carries out their commands.
 * place() takes a fresh snapshot of the disc, playerState() and positionUs() translate it, and the
 * commands check it before they act through CdMode or its player. Nothing is cached between calls,
 * and the commands run inside m_guard.
 */
#include "cd/CdMediaControl.h"

#include "controls/KnobSlider.h"
#include "platform/cdaudio/CdPlayer.h"

#include <algorithm>

using cdaudio::Mode;
using cdaudio::TimeFormat;

// cdMode is a function, not a pointer: it is asked on each call and may return null, which every
// method here has to expect.
CdMediaControl::CdMediaControl(std::function<CdMode*()> cdMode, KnobSlider* positionSlider,
    CdMode::Guard guard, std::function<void()> raise, std::function<void()> quit)
    : m_cdMode(std::move(cdMode))
    , m_positionSlider(positionSlider)
    , m_guard(std::move(guard))
    , m_raise(std::move(raise))
    , m_quit(std::move(quit))
{
}

CdMediaControl::Place CdMediaControl::place() const
{
    Place p;
    CdMode* cd = m_cdMode();
    // The untouched Place goes back when there is nothing to report; callers take a track below 1
    // as that case.
    if (!cd || !cd->player().isOpen())
        return p;
    cdaudio::CdPlayer& player = cd->player();
    const Mode mode = player.mode();
    if (mode != Mode::Stopped && mode != Mode::Playing && mode != Mode::Paused)
        return p;
    // Read in both formats, as the window's poll does, and left in the one it was in.
    const TimeFormat format = player.timeFormat();
    player.setTimeFormat(TimeFormat::Tmsf);
    p.track = cdaudio::tmsfTrack(player.position());
    player.setTimeFormat(TimeFormat::Milliseconds);
    // Both are in milliseconds by now: a position of 200000 in a track that starts at 185000 gives
    // 15000.
    p.offsetMs = qint64(player.position()) - qint64(player.trackPosition(p.track));
    p.lengthMs = player.trackLength(p.track);
    // CdMode's button actions pass bare track numbers, which name tracks only in TMSF, so a format
    // left changed would misdirect them.
    player.setTimeFormat(format);
    p.tracks = player.tracks();
    p.mode = int(mode);
    return p;
}

mpris::PlayerState CdMediaControl::playerState() const
{
    mpris::PlayerState s;
    const Place p = place();
    if (p.track < 1)
        return s;
    s.track = p.track;
    s.title = QStringLiteral("Track %1").arg(p.track);
    s.lengthUs = p.lengthMs > 0 ? p.lengthMs * 1000 : -1;
    const Mode mode = Mode(p.mode);
    s.status = mode == Mode::Playing ? mpris::PlaybackStatus::Playing
        : mode == Mode::Paused       ? mpris::PlaybackStatus::Paused
                                     : mpris::PlaybackStatus::Stopped;
    s.canPlay = true;
    s.canPause = mode == Mode::Playing;
    s.canSeek = p.lengthMs > 0;
    // The same bounds as in next() and previous(): track 1 of 12 can go forward but not back.
    s.canGoNext = p.track < p.tracks;
    s.canGoPrevious = p.track > 1;
    return s;
}

// An offset before the track's start counts as 0.
qint64 CdMediaControl::positionUs() const { return std::max<qint64>(place().offsetMs, 0) * 1000; }

void CdMediaControl::play()
{
    CdMode* cd = m_cdMode();
    if (!cd || place().track < 1)
        return;
    m_guard([cd] {
        // A paused disc goes on where it halted; in the other modes play() is used.
        if (cd->player().mode() == Mode::Paused)
            cd->player().resume();
        else
            cd->player().play();
    });
}

void CdMediaControl::pause()
{
    if (CdMode* cd = m_cdMode(); cd && place().mode == int(Mode::Playing))
        m_guard([cd] { cd->player().pause(); });
}

void CdMediaControl::stop()
{
    if (CdMode* cd = m_cdMode(); cd && place().track >= 1)
        m_guard([cd] { cd->stop(); });
}

void CdMediaControl::next()
{
    const Place p = place();
    // The target comes from the same snapshot that was checked, even if the disc moves on
    // meanwhile.
    if (CdMode* cd = m_cdMode(); cd && p.track >= 1 && p.track < p.tracks)
        m_guard([cd, p] { cd->playTrack(p.track + 1); });
}

void CdMediaControl::previous()
{
    const Place p = place();
    if (CdMode* cd = m_cdMode(); cd && p.track > 1)
        m_guard([cd, p] { cd->playTrack(p.track - 1); });
}

void CdMediaControl::setPositionUs(qint64 position)
{
    const Place p = place();
    CdMode* cd = m_cdMode();
    if (!cd || p.track < 1 || p.lengthMs <= 0)
        return;
    // As a drag of the position slider to the matching place, and its release.
    KnobSlider* slider = m_positionSlider;
    // The same span that CdMode divides by. On a slider of 0..1000 it is 1001, so 60 s into a
    // track of 240 s gives 60000 * 1001 / 240000 = 250. The very end would give 1001 and is
    // clamped to 1000.
    const qint64 range = qint64(slider->minimum()) + slider->maximum() + 1;
    slider->setValue(int(std::clamp<qint64>(position / 1000 * range / p.lengthMs, 0, range - 1)));
    // positionReleased() reads its target from the slider, so the value has to be set first.
    m_guard([cd] { cd->positionReleased(); });
}
