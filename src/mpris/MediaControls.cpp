/*
 * Describes the player to the bus and carries the bus's requests back to it, or to the CD when the
 * player has one. No playback state is kept here: mediaState() builds a new snapshot from the
 * player and the list at each call. Once start() has succeeded, the player's signals lead to
 * refresh(), where the service compares snapshots and announces the differences. Requests run
 * inside the window's guard, except that starting a row or opening a file goes through the
 * window's own functions. Without a service, before start() or after leaveBus(), refresh() does
 * nothing.
 */
#include "mpris/MediaControls.h"

#include "desktop/FileUrls.h"
#include "mpris/MprisService.h"
#include "playback/CdPlayback.h"
#include "playback/Player.h"
#include "soundlist/SoundScan.h"

#include <QFile>
#include <QListWidget>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace mpris {

namespace {

    // A session bus is there when the session names it, or at a systemd user session's
    // place. Without either nothing is tried: libdbus would launch a bus of its own through
    // X11.
    bool sessionBusAdvertised()
    {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return true;
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        struct stat st { };
        // Only a socket counts: a missing path or an ordinary file at that place means no bus.
        return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0
            && S_ISSOCK(st.st_mode);
    }

    cdaudio::CdPlace placeOf(const CdPlayback* cd) { return cd ? cd->place() : cdaudio::CdPlace {}; }

} // namespace

MediaControls::MediaControls(Player& player, Window window, QObject* parent)
    : QObject(parent)
    , m_player(player)
    , m_window(std::move(window))
{
}

MediaControls::~MediaControls() = default;

bool MediaControls::start()
{
    if (!sessionBusAdvertised())
        return false; // no session bus: the player runs as it always did
    m_mpris = std::make_unique<MprisService>(*this);
    if (!m_mpris->start()) {
        m_mpris.reset(); // the bus refused the connection or the name: no media controls
        return false;
    }
    // Connected only after the service has started, so a failed start leaves no connections
    // behind. leaveBus() does not undo them; the tests of m_mpris turn later signals into no-ops.
    connect(&m_player, &Player::playbackChanged, this, &MediaControls::refresh);
    connect(&m_player, &Player::volumeChanged, this, &MediaControls::refresh);
    connect(&m_player, &Player::loopingChanged, this, &MediaControls::refresh);
    connect(&m_player, &Player::seeked, this, [this] {
        // A seek of the bus's own is announced by the service itself.
        if (m_mpris && !m_seeking)
            m_mpris->announceSeek();
    });
    return true;
}

// Destroying the service gives back its object path and name on the bus.
void MediaControls::leaveBus() { m_mpris.reset(); }

void MediaControls::refresh()
{
    if (m_mpris)
        m_mpris->refresh();
}

int MediaControls::describedRow() const
{
    const QListWidget* list = m_window.list;
    if (!list)
        return -1;
    const PlayerState& state = m_player.state();
    // The loaded row wins even when the selection has moved on: with row 4 loaded and row 7
    // selected, 4 is described. If the loaded row has no entry, the selection is used instead.
    if (state.loaded && entryOfRow(list, state.loadedRow))
        return state.loadedRow;
    return entryOfRow(list, list->currentRow()) ? list->currentRow() : -1;
}

int MediaControls::neighbourRow(int from, int step) const
{
    const QListWidget* list = m_window.list;
    if (!list)
        return -1;
    // The starting row itself is not tested, so -1 or count() may be passed to search the whole
    // list from one end. With entries in rows 0 and 2 only, a step of 1 from row 0 gives 2. The
    // step must not be 0, or a row without an entry would be tested forever.
    for (int row = from + step; row >= 0 && row < list->count(); row += step) {
        if (entryOfRow(list, row))
            return row;
    }
    return -1;
}

MediaState MediaControls::mediaState() const { return m_player.cd() ? cdState() : listState(); }

MediaState MediaControls::listState() const
{
    const PlayerState& state = m_player.state();
    MediaState s;
    s.track = describedRow();
    s.looping = state.looping;
    s.canLoop = true;
    // The volume's hundredths of a dB as an amplitude.
    s.volume = std::pow(10.0, state.volumeMillibels / 2000.0);
    if (s.track < 0) {
        // Nothing chosen yet, as every window opens: Play and Next start the first row,
        // Previous the last.
        const bool rows = neighbourRow(-1, 1) >= 0;
        // One search answers for all three: a row found from the front is also there to be found
        // from the back.
        s.canPlay = s.canGoNext = s.canGoPrevious = rows;
        return s;
    }
    const SoundEntry* entry = entryOfRow(m_window.list, s.track);
    s.title = m_window.list->item(s.track)->text();
    s.url = desktop::fileUrlOf(entry->fullPath).toString(QUrl::FullyEncoded);
    const bool loaded = s.track == state.loadedRow && state.loaded;
    bool playing = false;
    // A row that is merely selected must not show the length or the playing state of the loaded
    // one.
    if (loaded && state.playMode != PlayMode::Cd) {
        playing = m_player.isPlaying();
        // A negative length means unknown: the track then cannot be sought in, and the metadata
        // leaves the length out.
        s.lengthUs = m_player.lengthUs();
        s.canSeek = s.lengthUs >= 0;
    }
    // A pause counts only for the row it was made on; any other described row reads as Stopped.
    const bool paused = !playing && m_player.isPaused() && m_player.pausedRow() == s.track;
    s.status = playing ? PlaybackStatus::Playing
        : paused       ? PlaybackStatus::Paused
                       : PlaybackStatus::Stopped;
    s.canPlay = true;
    s.canPause = loaded;
    s.canGoNext = neighbourRow(s.track, 1) >= 0;
    s.canGoPrevious = neighbourRow(s.track, -1) >= 0;
    return s;
}

MediaState MediaControls::cdState() const
{
    MediaState s;
    const cdaudio::CdPlace p = placeOf(m_player.cd());
    // Without a current track every field keeps its default, so no command is offered.
    if (p.track < 1)
        return s;
    s.track = p.track;
    s.title = QStringLiteral("Track %1").arg(p.track);
    // Milliseconds become microseconds, 240000 giving 240000000; a length of 0 or less is passed
    // on as the unknown length, -1.
    s.lengthUs = p.trackLengthMs > 0 ? p.trackLengthMs * 1000 : -1;
    s.status = p.mode == cdaudio::Mode::Playing ? PlaybackStatus::Playing
        : p.mode == cdaudio::Mode::Paused       ? PlaybackStatus::Paused
                                                : PlaybackStatus::Stopped;
    s.canPlay = true;
    // Narrower than for the list, where a loaded row is enough, because pause() acts on a disc
    // only while it plays.
    s.canPause = p.mode == cdaudio::Mode::Playing;
    s.canSeek = p.trackLengthMs > 0;
    s.canGoNext = p.track < p.tracks;
    s.canGoPrevious = p.track > 1;
    return s;
}

qint64 MediaControls::positionUs() const
{
    // A negative place in the track is reported as the track's start.
    if (CdPlayback* cd = m_player.cd())
        return std::max<qint64>(placeOf(cd).positionInTrackMs, 0) * 1000;
    return m_player.positionUs();
}

void MediaControls::selectAndPlay(int row)
{
    // A search that found no row gives -1, which ends here, so callers need not test for it.
    if (row >= 0)
        m_window.selectAndPlay(row);
}

void MediaControls::play()
{
    if (CdPlayback* cd = m_player.cd()) {
        if (placeOf(cd).track >= 1)
            m_window.guard([cd] { cd->play(); });
        return;
    }
    const int row = describedRow();
    // Resumes only if the pause belongs to the described row. Otherwise that row is started
    // through the window, as a new choice would be.
    if (m_player.isPaused() && m_player.pausedRow() == row && !m_player.isPlaying()) {
        m_window.guard([this] { m_player.resume(); });
        return;
    }
    // With no row described the first one with an entry starts; in an empty list nothing happens.
    selectAndPlay(row >= 0 ? row : neighbourRow(-1, 1));
}

void MediaControls::pause()
{
    if (CdPlayback* cd = m_player.cd()) {
        if (placeOf(cd).mode == cdaudio::Mode::Playing)
            m_window.guard([cd] { cd->pause(); });
        return;
    }
    m_window.guard([this] { m_player.pause(); });
}

void MediaControls::stop()
{
    if (CdPlayback* cd = m_player.cd()) {
        if (placeOf(cd).track >= 1)
            m_window.guard([cd] { cd->stop(); });
        return;
    }
    m_window.guard([this] { m_player.stop(); });
}

void MediaControls::next()
{
    if (CdPlayback* cd = m_player.cd()) {
        const cdaudio::CdPlace p = placeOf(cd);
        if (p.track >= 1 && p.track < p.tracks)
            m_window.guard([cd, p] { cd->playTrack(p.track + 1); });
        return;
    }
    // When no row is described, the -1 makes the search begin at row 0.
    selectAndPlay(neighbourRow(describedRow(), 1));
}


void MediaControls::previous()
{
    if (CdPlayback* cd = m_player.cd()) {
        const cdaudio::CdPlace p = placeOf(cd);
        if (p.track > 1)
            m_window.guard([cd, p] { cd->playTrack(p.track - 1); });
        return;
    }
    // With nothing described the search starts one past the end, so the last row is tested first.
    // Passing on the -1 would start at -2 and find nothing.
    const int row = describedRow();
    selectAndPlay(row >= 0 ? neighbourRow(row, -1)
                           : neighbourRow(m_window.list ? m_window.list->count() : 0, -1));
}

void MediaControls::setPositionUs(qint64 position)
{
    const MediaState s = mediaState();
    // A list entry of length 0 still reports canSeek, so the second test keeps the divisions below
    // from dividing by zero.
    if (!s.canSeek || s.lengthUs <= 0)
        return;
    // As a drag of the position knob to the matching step, and its release.
    constexpr qint64 steps = Player::kPositionSteps;
    if (m_player.cd()) {
        // A quarter of the way in gives a quarter of the steps. The exact end would give the step
        // count itself, one past the last valid step, hence the upper limit. CD lengths are whole
        // milliseconds, so the divisor is at least 1.
        const int step = int(std::clamp<qint64>(position / 1000 * steps / (s.lengthUs / 1000), 0, steps - 1));
        m_seeking = true;
        m_window.guard([this, step] { m_player.releasePosition(step); });
        m_seeking = false;
        return;
    }
    const int step = int(std::clamp<qint64>(position * steps / s.lengthUs, 0, steps - 1));
    // While the flag is set, the player's seeked signal is not passed on. The service announces
    // the jump itself after this call returns, and the bus would otherwise hear of it twice.
    m_seeking = true;
    m_window.guard([this, step] {
        m_player.dragPosition(step);
        m_player.releasePosition(step);
    });
    m_seeking = false;
}

void MediaControls::setVolume(double volume)
{
    if (m_player.cd() || !m_player.controlsEnabled())
        return; // the CD plays at the output's level; the media layer has no volume
    // Zero has no logarithm, so a very low figure stands in and the clamp raises it to -5000. A
    // volume of 0.5 gives about -602, and 1.0 gives 0.
    const double hundredthsDb = volume <= 0 ? -1e9 : 2000.0 * std::log10(volume);
    const int value = int(std::lround(std::clamp(hundredthsDb, -5000.0, 0.0)));
    m_window.guard([this, value] { m_player.setVolume(value); });
}

void MediaControls::setLooping(bool looping)
{
    if (m_player.cd())
        return; // a CD has no loop box
    m_window.guard([this, looping] { m_player.setLooping(looping); });
}

bool MediaControls::openUri(const QString& uri, QString& error)
{
    const QUrl url(uri);
    if (!url.isValid() || !url.isLocalFile()) {
        error = QStringLiteral("Sonavo opens only file: URIs of sound files");
        return false;
    }
    if (!m_window.openFile) {
        error = QStringLiteral("The CD player opens no files");
        return false;
    }
    return m_window.openFile(QFile::encodeName(url.toLocalFile()).toStdString(), error);
}

} // namespace mpris
