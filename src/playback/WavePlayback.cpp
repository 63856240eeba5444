/*
 * Loads one sound at a time on a background thread and plays it from the output engine's buffer.
 * load drops the old sound and starts a SoundLoad; its end comes back on the UI thread as
 * loadOver, which stores what was found in the shared state, hands over the buffer and calls
 * Player::loadEnded to start it. One timer delays the loading box and another feeds its gauge.
 * Knob steps and byte positions are converted into each other at the end.
 */
#include "WavePlayback.h"

#include "SoundLoad.h"
#include "playback/Player.h"
#include "wave/SoundOutput.h"
#include "wave/WaveReader.h"

#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

constexpr int kFrameMs = 16; // the gauge is drawn at most once per display frame

int clampToInt(int64_t v)
{
    return int(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// The player is both parent and context of the timers, so it deletes them and their handlers run
// on its thread.
WavePlayback::WavePlayback(Player& player, PlayerState& state, SoundOutput& output)
    : m_player(player)
    , m_state(state)
    , m_output(output)
    , m_boxTimer(new QTimer(&player))
    , m_gaugeTimer(new QTimer(&player))
{
    m_boxTimer->setSingleShot(true);
    QObject::connect(m_boxTimer, &QTimer::timeout, &player, [this] { showLoadingBox(); });
    m_gaugeTimer->setInterval(kFrameMs);
    QObject::connect(m_gaugeTimer, &QTimer::timeout, &player, [this] {
        if (m_load)
            emit m_player.loadAdvanced(m_load->position());
    });
}

// Defined here because the header only declares SoundLoad, and destroying the unique_ptr needs the
// full type.
WavePlayback::~WavePlayback() = default;

void WavePlayback::load(const std::string& path, bool decode)
{
    cancelLoad();
    // The sound before is not kept beside the new one: memory holds one sound at a time.
    m_output.dropSoundBuffer();
    m_state.decodedFrom.reset();
    // The end runs through runGuarded, so an error that loadOver rethrows reaches the player's
    // guard, if one is set.
    m_load = std::make_unique<SoundLoad>(path,
        decode ? SoundLoad::Kind::Decoded : SoundLoad::Kind::Wave, m_player.m_afterLoadStep,
        &m_player, [this] { m_player.runGuarded([this] { loadOver(); }); });
    m_boxTimer->start(std::max(m_player.m_loadingBoxDelayMs, 0));
}

void WavePlayback::cancelLoad()
{
    m_boxTimer->stop();
    m_gaugeTimer->stop();
    // Destroying the load stops and joins its thread, and its end is no longer reported.
    // loadFinished below is sent only if loadStarted was.
    m_load.reset();
    if (m_boxShown) {
        m_boxShown = false;
        emit m_player.loadFinished();
    }
}

void WavePlayback::showLoadingBox()
{
    if (!m_load || m_boxShown)
        return;
    m_boxShown = true;
    // The gauge's top value: 999 for a 1000-byte file, and 0 rather than -1 when the size is
    // unknown.
    emit m_player.loadStarted(std::max(m_load->fileSize() - 1, 0));
    emit m_player.loadAdvanced(m_load->position());
    m_gaugeTimer->start();
}

void WavePlayback::loadOver()
{
    // Moved out first, so isLoading is already false when the signals and loadEnded run; the load
    // itself dies on leaving, by exception too.
    const std::unique_ptr<SoundLoad> load = std::move(m_load);
    m_boxTimer->stop();
    m_gaugeTimer->stop();
    SoundLoad::Outcome& outcome = load->outcome();
    if (m_boxShown) {
        m_boxShown = false;
        emit m_player.loadAdvanced(outcome.found.fileSize.value_or(load->position()));
        emit m_player.loadFinished();
    }
    // What the walk met is the player's even when the buffer's creation threw.
    const WaveLoad& found = outcome.found;
    if (found.fileSize) {
        m_state.fileSize = *found.fileSize;
        m_state.loaded = *found.fileSize != 0;
    }
    if (found.format)
        m_state.waveHeader = *found.format;
    if (found.soundLength)
        m_state.soundLength = *found.soundLength;
    m_state.decodedFrom = found.decodedFrom;
    // Thrown only after the state is stored, and it leaves before a buffer is adopted or loadEnded
    // is called.
    if (outcome.error)
        std::rethrow_exception(outcome.error);

    const LoadResult result = outcome.result;
    if (result == LoadResult::CannotOpen) {
        emit m_player.errorRaised(Player::kCannotOpenText);
        m_state.loaded = false;
        m_state.fileSize = 0;
    } else if (result == LoadResult::Corrupt || result == LoadResult::ReadFailed) {
        emit m_player.errorRaised(Player::kCorruptText);
        m_state.loaded = false;
        m_state.fileSize = 0;
    }
    // After a failure no buffer is adopted, and load has already dropped the old one. loadEnded
    // still runs, so the panel is updated.
    if (result == LoadResult::Ok && outcome.fill)
        m_output.adoptSoundBuffer(std::move(*outcome.fill));
    m_player.loadEnded();
}

void WavePlayback::playFromStart()
{
    m_output.applyVolume(m_state.volumeMillibels);
    m_output.applyPan(m_state.pan);
    m_output.applyRate(m_state.rateHz);
    m_output.playFromStart(m_state.looping);
}

void WavePlayback::playFromHere() { m_output.playFromHere(m_state.looping); }

void WavePlayback::pause()
{
    // Stopping rewinds; the position goes back to where the sound was.
    const uint32_t at = m_output.getSoundPosition();
    m_output.stopSound();
    m_output.setSoundPosition(at);
}

int64_t WavePlayback::positionBytes() const { return m_output.getSoundPosition(); }

void WavePlayback::stop() { m_output.stopSound(); }

bool WavePlayback::positionCanChange() const { return m_output.isPlaying(); }

bool WavePlayback::isPlaying() const { return m_output.isPlaying(); }

void WavePlayback::updatePosition()
{
    const int64_t steps = Player::kPositionSteps;
    // The knob stays until the sound being loaded starts.
    if (m_state.soundLength <= 0 || m_load)
        return;
    const int64_t length = m_state.soundLength;
    const int64_t position = m_output.getSoundPosition();
    // Both scaled down by 256 as the knob's resolution needs no more; a sound shorter than
    // 256 bytes is measured unscaled rather than divided by zero.
    if ((length >> 8) == 0)
        emit m_player.positionChanged(clampToInt(steps * position / length));
    else
        emit m_player.positionChanged(clampToInt(steps * (position >> 8) / (length >> 8)));
}

// The reverse of updatePosition: for 102400 bytes, half the steps give 400 / 2 = 200, shifted back
// to byte 51200. Results are multiples of 256; a sound under 256 bytes goes to its start.
void WavePlayback::dragPosition(int32_t step)
{
    const int64_t scaled = (int64_t(m_state.soundLength) >> 8) * step / Player::kPositionSteps;
    m_output.setSoundPosition(uint32_t(std::max<int64_t>(scaled, 0) << 8));
}
