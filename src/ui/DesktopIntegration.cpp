/*
 * Links the main window's list and sound output to the desktop, translating between list rows,
 * slider values and the byte or millisecond positions of the output on one side, and paths and
 * microseconds on the other. Calls follow the window's life: takeStartFile before the list is
 * filled, listed once after it, tick while running, shutDown before the window's parts go. Drops,
 * next, previous and a fresh play all end in selectAndPlay, so they start a sound through the same
 * row selection as a click. Pausing has no counterpart in the output: it is a stop plus a
 * remembered row and place, kept in m_paused, m_pausedRow and m_pausedMidiMs.
 */
#include "DesktopIntegration.h"

#include "controls/KnobSlider.h"
#include "desktop/FileUrls.h"
#include "desktop/SoundDrag.h"
#include "desktop/SoundDrop.h"
#include "folderwatch/ListRefresh.h"
#include "midi/LayerChannel.h"
#include "midi/MidiPlayback.h"
#include "mpris/MprisService.h"
#include "soundlist/SoundScan.h"
#include "state/SharedState.h"
#include "ui/MainWindow.h"
#include "wave/PlaybackController.h"
#include "wave/SoundOutput.h"

#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace {

// Microseconds in a second, the unit the media controls use for positions and lengths.
constexpr qint64 kMicro = 1000000;

// A session bus is there when the session names it, or at a systemd user session's place.
// Without either nothing is tried: libdbus would launch a bus of its own through X11.
bool sessionBusAdvertised()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // The path must exist and be a socket; a plain file or folder named "bus" does not count.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st { };
    return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0
        && S_ISSOCK(st.st_mode);
}

} // namespace

// The window is the QObject parent and so deletes this object. CD mode is asked through a function
// rather than copied, so m_cdControl sees the value of the moment.
DesktopIntegration::DesktopIntegration(MainWindow& window)
    : QObject(&window)
    , m_window(window)
    , m_cdControl([&window] { return window.cdMode(); }, window.positionSlider,
          [&window](const std::function<void()>& h) { window.guarded(h); }, [this] { raise(); },
          [this] { quit(); })
{
    connect(&m_watcher, &FolderWatcher::folderChanged, this, &DesktopIntegration::folderChanged);
}

DesktopIntegration::~DesktopIntegration() = default;

void DesktopIntegration::takeStartFile(SharedState& state)
{
    if (state.cdMode)
        return;
    const std::optional<desktop::SoundTarget> target = desktop::soundTargetOf(state.baseDir);
    if (!target || target->file.empty())
        return; // a folder, or nothing there: listed as it is given
    // Must happen before the scan and the watch read baseDir, since both then work on the file's
    // folder instead of on the file.
    state.baseDir = target->folder;
    m_startFile = target->file;
}

void DesktopIntegration::listed()
{
    SharedState& state = m_window.m_state;
    if (!state.cdMode) {
        new desktop::SoundDrag(m_window.soundList, [this](int row) {
            const SoundEntry* entry = entryOfRow(m_window.soundList, row);
            return entry ? entry->fullPath : std::string();
        });
        auto* drop = new desktop::SoundDrop(&m_window);
        connect(drop, &desktop::SoundDrop::dropped, this, &DesktopIntegration::listAndPlay);
        watch();
    }
    // Without this a later play from the media controls would resume at the old pause, although
    // the user had stopped the sound.
    connect(m_window.stopButton, &QPushButton::clicked, this, [this] { m_paused = false; });
    if (!m_startFile.empty()) {
        const int row = rowOfPath(m_startFile);
        m_startFile.clear();
        if (row >= 0) {
            // Selecting a row normally plays it at once; the blocker holds that back, so the file
            // starts once, from the queued call below.
            const QSignalBlocker blocker(m_window.soundList);
            m_window.soundList->setCurrentRow(row);
            m_window.soundList->scrollToItem(m_window.soundList->item(row));
            QMetaObject::invokeMethod(
                &m_window, [this] { m_window.playClickedRow(); }, Qt::QueuedConnection);
        }
    }
    if (!sessionBusAdvertised())
        return; // no session bus: the player runs as it always did
    // The cast gives both branches one type, the shared interface. The choice is made once and
    // holds for the life of the service.
    m_mpris = std::make_unique<mpris::MprisService>(
        state.cdMode ? static_cast<mpris::PlayerControl&>(m_cdControl) : *this);
    if (!m_mpris->start()) {
        m_mpris.reset(); // the bus refused the connection or the name: run without media controls
        return;
    }
    connect(m_window.positionSlider, &KnobSlider::released, this, [this] {
        // The connection outlives shutDown, which empties m_mpris, so the pointer is tested at
        // each release.
        if (m_mpris)
            m_mpris->announceSeek();
    });
}

void DesktopIntegration::tick()
{
    if (m_mpris)
        m_mpris->refresh();
}

void DesktopIntegration::shutDown()
{
    m_mpris.reset();
    m_watcher.stop();
}

void DesktopIntegration::watch()
{
    m_watcher.watch(m_window.m_state.baseDir, m_window.m_state.scanSubdirs);
}

void DesktopIntegration::folderChanged()
{
    SharedState& state = m_window.m_state;
    const ScanRules rules { state.baseDir, state.scanSubdirs, m_window.m_sorted,
        state.useWallpaper };
    refreshSoundList(m_window.soundList, m_window.m_soundEntries, rules, state.loadedIndex);
    // The rows may have moved or changed, and with them the track number and whether a next or
    // previous one exists.
    tick();
}

void DesktopIntegration::listAndPlay(const desktop::SoundTarget& target)
{
    SharedState& state = m_window.m_state;
    state.baseDir = target.folder;
    const ScanRules rules { state.baseDir, state.scanSubdirs, m_window.m_sorted,
        state.useWallpaper };
    // What plays goes on; the loaded row follows its file if the new list has it.
    if (refreshSoundList(m_window.soundList, m_window.m_soundEntries, rules, state.loadedIndex)
        && m_window.soundList->currentRow() < 0)
        m_window.soundList->scrollToTop();
    watch();
    if (!target.file.empty())
        selectAndPlay(rowOfPath(target.file));
    tick();
}

// A negative row is ignored, so callers can pass on the -1 of a failed search: next on the last
// file does nothing.
void DesktopIntegration::selectAndPlay(int row)
{
    if (row < 0)
        return;
    QListWidget* list = m_window.soundList;
    if (list->currentRow() == row)
        m_window.playClickedRow(); // selecting the selected row again would not play it
    else
        list->setCurrentRow(row); // plays, as a click does
    list->scrollToItem(list->item(row));
}

// Compares whole paths byte for byte and returns the first match, so the path must be spelled as
// the scan built it, folder with its final "/" included.
int DesktopIntegration::rowOfPath(const std::string& path) const
{
    const QListWidget* list = m_window.soundList;
    for (int row = 0; row < list->count(); ++row) {
        const SoundEntry* entry = entryOfRow(list, row);
        if (entry && entry->fullPath == path)
            return row;
    }
    return -1;
}

int DesktopIntegration::describedRow() const
{
    const SharedState& state = m_window.m_state;
    const QListWidget* list = m_window.soundList;
    if (state.cdMode)
        return -1;
    if (state.soundFileSize != 0 && entryOfRow(list, state.loadedIndex))
        return state.loadedIndex;
    return entryOfRow(list, list->currentRow()) ? list->currentRow() : -1;
}

// Steps over filler rows without wrapping round. From -1 (no row) a step of 1 starts at row 0, so
// next picks the first file, while a step of -1 finds nothing.
int DesktopIntegration::neighbourRow(int from, int step) const
{
    const QListWidget* list = m_window.soundList;
    for (int row = from + step; row >= 0 && row < list->count(); row += step) {
        if (entryOfRow(list, row))
            return row;
    }
    return -1;
}

// Although const, this also ends a stale pause. The entry is used without a null test because
// describedRow returns only rows that have one.
mpris::PlayerState DesktopIntegration::playerState() const
{
    const SharedState& state = m_window.m_state;
    mpris::PlayerState s;
    s.track = describedRow();
    if (s.track < 0)
        return s;
    const SoundEntry* entry = entryOfRow(m_window.soundList, s.track);
    s.title = m_window.soundList->item(s.track)->text();
    s.url = desktop::fileUrlOf(entry->fullPath).toString(QUrl::FullyEncoded);
    // A row that is merely selected is reported as stopped, with no length and no seeking.
    const bool loaded = s.track == state.loadedIndex && state.soundFileSize != 0;
    const bool wave = state.playMode == PlayMode::Wave;
    const WaveFormatRecord& format = state.waveHeader;
    // soundLength is in bytes for a wave and in milliseconds for MIDI. At 44100 samples a second
    // and 4 bytes a block this is 176400, so 352800 bytes give 2000000 microseconds.
    const qint64 bytesPerSecond = qint64(format.nSamplesPerSec) * format.nBlockAlign;
    bool playing = false;
    if (loaded && wave && m_window.m_output->hasSoundBuffer()) {
        playing = m_window.m_output->isPlaying();
        if (bytesPerSecond > 0)
            s.lengthUs = qint64(state.soundLength) * kMicro / bytesPerSecond;
        s.canSeek = true;
    } else if (loaded && state.playMode == PlayMode::MediaLayer) {
        playing = m_window.m_midi->isPlaying();
        if (state.soundLength > 0) {
            s.lengthUs = qint64(state.soundLength) * 1000;
            s.canSeek = true;
        }
    }
    if (m_paused && (playing || m_pausedRow != s.track))
        m_paused = false;
    s.status = playing ? mpris::PlaybackStatus::Playing
        : m_paused     ? mpris::PlaybackStatus::Paused
                       : mpris::PlaybackStatus::Stopped;
    s.canPlay = true;
    s.canPause = playing;
    s.canGoNext = neighbourRow(s.track, 1) >= 0;
    s.canGoPrevious = neighbourRow(s.track, -1) >= 0;
    // The volume slider's hundredths of a dB as an amplitude.
    s.volume = std::pow(10.0, state.volumeMillibels / 2000.0);
    return s;
}

// Zero when nothing is loaded or the wave format gives no byte rate to divide by. A paused MIDI
// file is really stopped, so its remembered place is reported instead of the player's.
qint64 DesktopIntegration::positionUs() const
{
    const SharedState& state = m_window.m_state;
    if (state.playMode == PlayMode::Wave) {
        const WaveFormatRecord& format = state.waveHeader;
        const qint64 bytesPerSecond = qint64(format.nSamplesPerSec) * format.nBlockAlign;
        if (bytesPerSecond <= 0)
            return 0;
        return qint64(m_window.m_output->getSoundPosition()) * kMicro / bytesPerSecond;
    }
    if (state.playMode == PlayMode::MediaLayer)
        return qint64(m_paused ? m_pausedMidiMs : m_window.m_midi->midiPosition()) * 1000;
    return 0;
}

void DesktopIntegration::play()
{
    SharedState& state = m_window.m_state;
    // Resumes only if the paused row is still the described one; otherwise the row plays from its
    // start.
    if (m_paused && m_pausedRow == describedRow()) {
        m_paused = false;
        if (state.playMode == PlayMode::Wave)
            m_window.guarded([this] { m_window.m_output->playFromHere(); });
        else
            m_window.guarded([this] { m_window.m_midi->playMidiFrom(m_pausedMidiMs); });
        return;
    }
    const int row = describedRow();
    if (row < 0)
        return;
    selectAndPlay(row);
}

void DesktopIntegration::pause()
{
    const SharedState& state = m_window.m_state;
    const int row = describedRow();
    // The position has to be read before stopSound. For a wave it is put back into the output,
    // where playFromHere picks it up; for MIDI it is kept in m_pausedMidiMs.
    if (state.playMode == PlayMode::Wave) {
        // Stopping rewinds; the position goes back to where the sound was.
        const uint32_t at = m_window.m_output->getSoundPosition();
        m_window.m_output->stopSound();
        m_window.m_output->setSoundPosition(at);
    } else {
        m_pausedMidiMs = m_window.m_midi->midiPosition();
        m_window.m_midi->stopMidi();
    }
    m_paused = true;
    m_pausedRow = row;
}

void DesktopIntegration::stop()
{
    m_paused = false;
    m_window.guarded([this] { m_window.m_controller->stop(); });
}

void DesktopIntegration::next() { selectAndPlay(neighbourRow(describedRow(), 1)); }

void DesktopIntegration::previous() { selectAndPlay(neighbourRow(describedRow(), -1)); }

// Does nothing without a known length, which is also the divisor below.
void DesktopIntegration::setPositionUs(qint64 position)
{
    const mpris::PlayerState s = playerState();
    if (!s.canSeek || s.lengthUs <= 0)
        return;
    // As a drag of the position slider to the matching place, and its release.
    KnobSlider* slider = m_window.positionSlider;
    // The controller's scale of the slider: minimum + maximum + 1 steps over the sound.
    const qint64 scale = qint64(slider->minimum()) + slider->maximum() + 1;
    // With a slider from 0 to 999 the scale is 1000, so 30 s into a 120 s sound gives step 250.
    // The clamp keeps the very end at 999 rather than 1000.
    slider->setValue(int(std::clamp<qint64>(position * scale / s.lengthUs, 0, scale - 1)));
    m_window.guarded([this] {
        m_window.m_controller->positionDragged();
        m_window.m_controller->positionReleased();
    });
    // Seeking must not end a pause: the new place becomes the one to resume from, and the MIDI is
    // stopped again.
    if (m_paused && m_window.m_state.playMode == PlayMode::MediaLayer) {
        m_pausedMidiMs = m_window.m_midi->midiPosition();
        m_window.m_midi->stopMidi();
    }
}

// The inverse of the volume in playerState: 0.5 becomes -602 hundredths of a dB, and 1 becomes 0.
// Zero and below have no usable logarithm and take a huge negative value, which the clamp turns
// into -5000; amplitudes above 1 are held at 0 dB.
void DesktopIntegration::setVolume(double volume)
{
    KnobSlider* slider = m_window.volumeSlider;
    if (!slider->isEnabled())
        return;
    const double hundredthsDb = volume <= 0 ? -1e9 : 2000.0 * std::log10(volume);
    const int value = int(std::lround(std::clamp(hundredthsDb, -5000.0, 0.0)));
    // The slider is upside down: its top is 0 dB.
    slider->setValue(slider->maximum() + slider->minimum() - value);
    m_window.guarded([this] { m_window.m_controller->volumeChanged(); });
}

void DesktopIntegration::raise()
{
    m_window.show();
    m_window.QWidget::raise();
    m_window.activateWindow();
}

void DesktopIntegration::quit() { m_window.close(); }
