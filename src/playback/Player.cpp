/*
 * Routes the window's commands to whichever playback matches m_state.playMode: the WAV buffer, the
 * media layer or the CD drive. Picking a list entry sets the mode; a WAV entry then loads in the
 * background, and loadEnded later starts its sound. The playbacks work on the same m_state by
 * reference, so what they store there is what the questions about position, length and panel texts
 * read here. Commands run through runGuarded are followed by followPosition, which keeps the
 * position tick running just while something can move. After shutDown the tick is not started
 * again.
 */
#include "playback/Player.h"

#include "LayerPlayback.h"
#include "WavePlayback.h"
#include "midi/PlatformLayerChannel.h"
#include "playback/CdPlayback.h"
#include "wave/SoundOutput.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace {

// Byte counts are multiplied by this before the division by the byte rate, which keeps fractions
// of a second: 11025 bytes at 22050 bytes a second give 500000.
constexpr int64_t kMicro = 1000000;

// A WAV file plays through the output engine unless every file goes through the media
// layer; a MIDI file always goes there.
PlayMode playModeFor(SoundKind kind, bool mediaLayerOnly)
{
    switch (kind) {
    case SoundKind::Wave:
    case SoundKind::Decoded:
        return mediaLayerOnly ? PlayMode::MediaLayer : PlayMode::Wave;
    case SoundKind::Midi:
        return PlayMode::MediaLayer;
    }
    return PlayMode::Wave;
}

} // namespace

Player::Player(Options options, QObject* parent)
    : Player(std::move(options), nullptr, parent)
{
}

// m_output's initialiser reads m_options, so m_options has to be declared before it in the class:
// members are initialised in declaration order, not in the order written here.
Player::Player(Options options, std::unique_ptr<LayerChannel> channel, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_output(std::make_unique<SoundOutput>(m_options.mediaLayerOnly))
    , m_channel(std::move(channel))
{
    setObjectName(QStringLiteral("player"));
    // Until a file's header replaces it, this is the rate that rateCaption, atDefaults and
    // resetVolumeAndRate compare with or go back to.
    m_state.waveHeader.nSamplesPerSec = 11025;
    if (!m_channel)
        m_channel = std::make_unique<PlatformLayerChannel>();
    m_channel->setNoticeHandler(
        [this](LayerNotice notice) { runGuarded([this, notice] { playEnded(notice); }); });
    // Both playbacks keep references to the state and to the output or channel, so those must
    // exist before this and outlive them.
    m_wave = std::make_unique<WavePlayback>(*this, m_state, *m_output);
    m_layer = std::make_unique<LayerPlayback>(*this, m_state, *m_channel);
    m_positionTimer = new QTimer(this);
    m_positionTimer->setObjectName(QStringLiteral("positionTimer"));
    m_positionTimer->setInterval(kPositionTickMs);
    // The timer is only set up here; followPosition starts it. Each tick runs guarded like a
    // command, so a tick that finds nothing moving also puts the timer to sleep.
    connect(m_positionTimer, &QTimer::timeout, this, [this] {
        runGuarded([this] { updatePosition(); });
        emit playbackChanged();
    });
    // Once the program ends, nothing waits on the sound server after the window has gone.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { SoundOutput::leaveDeviceToExit(); });
}

Player::~Player() { shutDown(); }

// With a guard installed, the moment is handed over whole and followPosition is not called from
// here. Without one, an exception from the moment passes straight to the caller and skips
// followPosition.
void Player::runGuarded(const std::function<void()>& moment)
{
    if (m_guard) {
        m_guard(moment);
        return;
    }
    moment();
    followPosition();
}

void Player::openSoundDevice() { m_output->openSoundDevice(); }

void Player::setSoundFontPath(std::string path)
{
    PlatformLayerChannel::setSoundFontPath(std::move(path));
}

void Player::preloadSoundFont() { PlatformLayerChannel::preloadSoundFont(); }

void Player::openSoundDeviceAhead(bool mediaLayerOnly)
{
    if (!mediaLayerOnly)
        SoundOutput::openSoundDeviceAhead();
}

CdPlayback& Player::enterCdMode(const std::string& device)
{
    // Kept even when its open fails: a stop then says in the error box that it never opened.
    m_cd = std::make_unique<CdPlayback>(*this);
    m_cd->open(device);
    m_state.playMode = PlayMode::Cd;
    return *m_cd;
}

// Takes ownership of both the drive and the disc. A null cdPlayer makes CdPlayback create one on
// the output engine's device.
CdPlayback& Player::enterCdMode(
    std::unique_ptr<cdaudio::CdPlayer> cdPlayer, std::unique_ptr<cdaudio::Disc> disc)
{
    m_cd = std::make_unique<CdPlayback>(*this, std::move(cdPlayer));
    m_cd->open(std::move(disc));
    m_state.playMode = PlayMode::Cd;
    return *m_cd;
}

void Player::shutDown()
{
    if (m_shutDown)
        return;
    // Set before anything is torn down: a second call, such as the destructor's after an explicit
    // one, returns at once, and followPosition cannot restart the timer.
    m_shutDown = true;
    m_positionTimer->stop();
    // Waits for the loading thread to finish its current block, so no load can end and start a
    // sound once the device is closed.
    m_wave->cancelLoad();
    m_layer->shutDown();
    m_output->closeSoundDevice();
}

// A negative row only ends a knob drag, and a null entry changes nothing. Otherwise the entry is
// copied, so the panel does not depend on the list's own object.
void Player::playEntry(int row, const SoundEntry* entry)
{
    if (row < 0) {
        m_state.positionDragging = false;
        return;
    }
    if (!entry)
        return;
    m_paused = false;
    m_shownEntry = *entry;
    m_state.playMode = playModeFor(entry->kind, m_options.mediaLayerOnly);
    if (m_state.playMode == PlayMode::MediaLayer) {
        // A load left running would end in loadEnded and start its WAV over the media layer's
        // sound, so it goes before the buffer is silenced.
        dropLoad();
        m_output->stopSound();
        playOnLayer(row, entry);
        return;
    }
    playWave(row, *entry);
}

void Player::playOnLayer(int row, const SoundEntry* entry)
{
    m_layer->playOnLayer(row, entry ? entry->fullPath : std::string());
}

// Three cases: the row still loading is left alone, another row is loaded, and the row already
// held restarts. With row 3 loading, picking 3 again returns, while picking 5 makes load cancel
// row 3's load.
void Player::playWave(int row, const SoundEntry& entry)
{
    if (row == m_state.loadedRow && m_wave->isLoading())
        return; // it plays from its start once loaded
    if (row != m_state.loadedRow) {
        m_output->stopSound();
        m_layer->stop();
        setControlsEnabled(true);
        // Stored before the load starts, so a second pick of the row meanwhile is recognised. The
        // call below returns at once; loadEnded carries on from there.
        m_state.loadedRow = row;
        m_wave->load(entry.fullPath, entry.kind == SoundKind::Decoded);
        return;
    }
    m_wave->playFromStart();
    m_state.positionDragging = false;
}

// Called by WavePlayback::loadOver, also after a load that failed. The rate is set to the file's
// own before playing, because playFromStart applies the stored rate to the buffer.
void Player::loadEnded()
{
    updateInfoPanel();
    // The header's rate is unsigned: 4000000000 is cut to 2147483647 before the cast, which would
    // otherwise turn it negative, and setRate then clamps it to its own range.
    setRate(int32_t(std::min<uint32_t>(m_state.waveHeader.nSamplesPerSec, INT32_MAX)));
    m_wave->playFromStart();
    m_state.positionDragging = false;
    emit playbackChanged();
}

bool Player::isLoading() const { return m_wave->isLoading(); }

void Player::dropLoad()
{
    // With no load running, loadedRow must stay: the sound already held can then be restarted
    // without reading its file again.
    if (!m_wave->isLoading())
        return;
    // Nothing was loaded: the same row picked again loads anew.
    m_wave->cancelLoad();
    m_state.loadedRow = -1;
}

void Player::playEnded(LayerNotice notice) { m_layer->playEnded(notice); }

void Player::stop()
{
    m_paused = false;
    // Comes before the stop itself, or a sound still loading would start by itself after the user
    // stopped it.
    dropLoad();
    if (m_state.playMode == PlayMode::MediaLayer)
        m_layer->stop();
    else if (m_state.playMode == PlayMode::Cd && m_cd)
        m_cd->stop();
    else
        m_output->stopSound();
}

void Player::pause()
{
    if (m_state.playMode == PlayMode::Cd) {
        if (m_cd)
            m_cd->pause();
        return;
    }
    if (m_state.playMode == PlayMode::Wave) {
        m_wave->pause();
    } else {
        // The media layer is paused by stopping it, so the position is read first; resume and
        // positionUs work from this value.
        m_pausedLayerMs = m_layer->layerPosition();
        m_layer->stop();
    }
    m_paused = true;
    m_pausedRow = m_state.loadedRow;
}

void Player::resume()
{
    if (m_state.playMode == PlayMode::Cd) {
        if (m_cd)
            m_cd->play();
        return;
    }
    m_paused = false;
    if (m_state.playMode == PlayMode::Wave)
        m_wave->playFromHere();
    else
        m_layer->playFrom(m_pausedLayerMs);
}

void Player::setLooping(bool looping)
{
    // Stored first because playFromHere passes m_state.looping on to the output.
    m_state.looping = looping;
    emit loopingChanged(looping);
    // A WAV buffer kept under a MIDI file must not start sounding with it. Unticking only
    // lets a playing sound run to its end: a stopped one stays stopped.
    if (m_state.playMode == PlayMode::Wave && (m_state.looping || m_output->isPlaying()))
        m_wave->playFromHere();
}

// Pan, volume and rate share one pattern: clamp, store, announce the clamped value, then apply it
// to the output. The stored value also serves later sounds, as WavePlayback::playFromStart applies
// it again.
void Player::setPan(int32_t pan)
{
    m_state.pan = std::clamp(pan, kPanMin, kPanMax);
    emit panChanged(m_state.pan);
    announceDefaults();
    m_output->applyPan(m_state.pan);
}

void Player::setVolume(int32_t millibels)
{
    m_state.volumeMillibels = std::clamp(millibels, kVolumeMin, kVolumeMax);
    emit volumeChanged(m_state.volumeMillibels);
    announceDefaults();
    m_output->applyVolume(m_state.volumeMillibels);
}

void Player::setRate(int32_t hz)
{
    m_state.rateHz = std::clamp(hz, kRateMin, kRateMax);
    emit rateChanged(m_state.rateHz);
    announceDefaults();
    m_output->applyRate(m_state.rateHz);
}

QString Player::rateCaption() const
{
    // Compared in 64 bits, so a header rate above the int32_t range cannot match a negative
    // number. A 22050 Hz file at 22050 reads "Frequency"; at 30000 it reads "30000Hz".
    if (int64_t(m_state.rateHz) == int64_t(m_state.waveHeader.nSamplesPerSec))
        return QStringLiteral("Frequency");
    return QString::number(m_state.rateHz) + QStringLiteral("Hz");
}

bool Player::atDefaults() const
{
    return m_state.pan == 0 && int64_t(m_state.rateHz) == int64_t(m_state.waveHeader.nSamplesPerSec)
        && m_state.volumeMillibels == kVolumeMax;
}

void Player::announceDefaults() { emit defaultsChanged(atDefaults()); }

// Each setter announces atDefaults by itself; the answer that counts is the last, sent by setRate
// once all three values are in place.
void Player::resetVolumeAndRate()
{
    setVolume(kVolumeMax);
    setPan(0);
    setRate(int32_t(std::min<uint32_t>(m_state.waveHeader.nSamplesPerSec, INT32_MAX)));
}

void Player::setControlsEnabled(bool enabled)
{
    m_controlsEnabled = enabled;
    emit controlsEnabledChanged(enabled);
}

void Player::dragPosition(int32_t step)
{
    // Makes updatePosition return early, so ticks do not pull the knob from under the hand. Only
    // the WAV buffer follows each drag step; the other modes seek on release.
    m_state.positionDragging = true;
    if (m_state.playMode == PlayMode::Wave)
        m_wave->dragPosition(step);
}

void Player::releasePosition(int32_t step)
{
    if (m_state.playMode == PlayMode::MediaLayer) {
        m_layer->releasePosition(step);
        // A seek while paused stays paused, at its new place.
        if (m_paused) {
            // Read before the stop, so that resume starts from the new place instead of the one
            // where the pause began.
            m_pausedLayerMs = m_layer->layerPosition();
            m_layer->stop();
        }
    } else if (m_state.playMode == PlayMode::Cd && m_cd) {
        m_cd->releasePosition(step);
    }
    m_state.positionDragging = false;
    emit seeked();
}

bool Player::positionCanChange() const
{
    switch (m_state.playMode) {
    case PlayMode::Wave:
        return m_wave->positionCanChange();
    case PlayMode::MediaLayer:
        return m_layer->positionCanChange();
    case PlayMode::Cd:
        // CD mode answers true even when the drive is idle, so followPosition keeps the tick going
        // and the display goes on following the drive.
        break;
    }
    return true;
}

bool Player::isPlaying() const
{
    switch (m_state.playMode) {
    case PlayMode::Wave:
        return m_output->hasSoundBuffer() && m_wave->isPlaying();
    case PlayMode::MediaLayer:
        return m_layer->isPlaying();
    case PlayMode::Cd:
        return m_cd && m_cd->isPlaying();
    }
    return false;
}

int64_t Player::positionUs() const
{
    if (m_state.playMode == PlayMode::Wave) {
        const WaveFormatRecord& format = m_state.waveHeader;
        const int64_t bytesPerSecond = int64_t(format.nSamplesPerSec) * format.nBlockAlign;
        // A header without a rate or block size gives no byte rate to divide by, so the position
        // reads 0.
        if (bytesPerSecond <= 0)
            return 0;
        return m_wave->positionBytes() * kMicro / bytesPerSecond;
    }
    if (m_state.playMode == PlayMode::MediaLayer)
        return int64_t(m_paused ? m_pausedLayerMs : m_layer->layerPosition()) * 1000;
    return 0;
}

// Answers -1 where no length is known, CD mode included. soundLength counts bytes for a WAV buffer
// but milliseconds for the media layer, hence the two conversions.
int64_t Player::lengthUs() const
{
    if (!m_state.loaded)
        return -1;
    if (m_state.playMode == PlayMode::Wave) {
        const WaveFormatRecord& format = m_state.waveHeader;
        const int64_t bytesPerSecond = int64_t(format.nSamplesPerSec) * format.nBlockAlign;
        if (!m_output->hasSoundBuffer() || bytesPerSecond <= 0)
            return -1;
        return int64_t(m_state.soundLength) * kMicro / bytesPerSecond;
    }
    if (m_state.playMode == PlayMode::MediaLayer && m_state.soundLength > 0)
        return int64_t(m_state.soundLength) * 1000;
    return -1;
}

InfoPanelTexts Player::infoPanel() const
{
    std::optional<WaveFormatRecord> device;
    if (!m_options.mediaLayerOnly)
        device = m_output->getDeviceFormat();
    return infoPanelText(m_state, m_shownEntry ? &*m_shownEntry : nullptr, device,
        m_options.baseDir, m_options.mediaLayerOnly);
}

void Player::updateInfoPanel() { emit infoPanelChanged(infoPanel()); }

void Player::folderListed()
{
    // A row that is loaded or loading keeps its panel text. Otherwise the shown entry is cleared,
    // which infoPanel passes on as a null entry, meaning no selection.
    if (m_state.loadedRow >= 0)
        return;
    m_state.loaded = false;
    m_shownEntry.reset();
    updateInfoPanel();
}

void Player::followPosition()
{
    if (m_shutDown)
        return;
    if (positionCanChange()) {
        // Calling start on a running QTimer begins its interval anew, so a quick run of commands
        // would keep putting the tick off.
        if (!m_positionTimer->isActive())
            m_positionTimer->start();
        return;
    }
    // Nothing moves: the knob and the media controls show where the last command left
    // things, as the next tick would have, and the tick sleeps until a command starts
    // something.
    m_positionTimer->stop();
    updatePosition();
    emit playbackChanged();
}

void Player::updatePosition()
{
    if (m_state.positionDragging)
        return;
    switch (m_state.playMode) {
    case PlayMode::Wave:
        m_wave->updatePosition();
        break;
    case PlayMode::MediaLayer:
        m_layer->updatePosition();
        break;
    case PlayMode::Cd:
        if (m_cd)
            m_cd->updatePosition();
        break;
    }
}
