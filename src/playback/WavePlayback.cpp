#include "WavePlayback.h"

#include "playback/Player.h"
#include "wave/SoundOutput.h"
#include "wave/WaveReader.h"

#include <algorithm>
#include <limits>

namespace {

int clampToInt(int64_t v)
{
    return int(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

WavePlayback::WavePlayback(Player& player, PlayerState& state, SoundOutput& output)
    : m_player(player)
    , m_state(state)
    , m_output(output)
{
}

void WavePlayback::load(const std::string& path)
{
    Player* player = &m_player;
    const LoadProgress progress { .show =
                                      [player](int32_t last) { emit player->loadStarted(last); },
        .advance = [player](int32_t position) { emit player->loadAdvanced(position); },
        .hide = [player] { emit player->loadFinished(); } };
    WaveLoad found;
    LoadResult result = LoadResult::CannotOpen;
    // What the walk met is the player's even when the buffer's creation throws.
    const auto keepFound = [&] {
        if (found.fileSize) {
            m_state.fileSize = *found.fileSize;
            m_state.loaded = *found.fileSize != 0;
        }
        if (found.format)
            m_state.waveHeader = *found.format;
        if (found.soundLength)
            m_state.soundLength = *found.soundLength;
    };
    try {
        result = loadWaveFile(path, m_output, found, progress);
    } catch (...) {
        keepFound();
        throw;
    }
    keepFound();
    if (result == LoadResult::CannotOpen) {
        emit m_player.errorRaised(Player::kCannotOpenText);
        m_state.loaded = false;
        m_state.fileSize = 0;
    } else if (result == LoadResult::Corrupt || result == LoadResult::ReadFailed) {
        emit m_player.errorRaised(Player::kCorruptText);
        m_state.loaded = false;
        m_state.fileSize = 0;
    }
    // Whatever was held before must not play in place of a file that failed.
    if (result != LoadResult::Ok)
        m_output.dropSoundBuffer();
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
    if (m_state.soundLength <= 0)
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

void WavePlayback::dragPosition(int32_t step)
{
    const int64_t scaled = (int64_t(m_state.soundLength) >> 8) * step / Player::kPositionSteps;
    m_output.setSoundPosition(uint32_t(std::max<int64_t>(scaled, 0) << 8));
}
