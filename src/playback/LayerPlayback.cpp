/*
 * Plays files by sending text commands to a LayerChannel, with one alias for whichever file is
 * open. playOnLayer() closes the previous file, opens the new one, stores its length in the shared
 * PlayerState and starts it. The position methods scale by that length, so it has to be set before
 * they mean anything. playEnded() starts the file again when looping is on.
 */
#include "LayerPlayback.h"

#include "midi/LayerChannel.h"
#include "playback/Player.h"

#include <algorithm>
#include <climits>

namespace {

const std::string kAlias = "PlayingMIDI";

// Saturates instead of wrapping when a 64-bit position does not fit an int.
int clampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

} // namespace

LayerPlayback::LayerPlayback(Player& player, PlayerState& state, LayerChannel& channel)
    : m_player(player)
    , m_state(state)
    , m_channel(channel)
{
}

void LayerPlayback::stop() { m_channel.sendString("STOP " + kAlias); }

int32_t LayerPlayback::layerPosition()
{
    return replyAsNumber(m_channel.sendString("Status " + kAlias + " Position"));
}

bool LayerPlayback::isPlaying() const
{
    return m_channel.sendString("Status " + kAlias + " Mode") == "playing";
}

void LayerPlayback::playFrom(int32_t ms)
{
    m_channel.sendString("Play " + kAlias + " From " + std::to_string(ms) + " notify");
}

// The row already loaded is not opened again but just started from 0. For another row the old file
// is closed first, because the new one takes the same alias.
void LayerPlayback::playOnLayer(int32_t row, const std::string& path)
{
    if (row != m_state.loadedRow) {
        m_player.setControlsEnabled(false);
        m_channel.sendString("Close " + kAlias);
        // Quoted so that blanks, " alias " or " type " in a name change nothing; a name with a
        // quotation mark in it cannot be quoted and is not opened.
        m_state.soundLength = 0;
        // This outcome stands when no command is sent, so an empty or unquotable path is reported
        // like a file that cannot be opened.
        LayerReply open { LayerOutcome::CannotOpenFile, {}, {} };
        if (!path.empty() && path.find('"') == std::string::npos) {
            open = m_channel.sendCommand("Open \"" + path + "\" Alias " + kAlias);
            if (open.outcome == LayerOutcome::Done)
                m_state.soundLength
                    = replyAsNumber(m_channel.sendString("Status " + kAlias + " Length"));
        }
        // Recorded after a failed open too, so asking for the same row again goes straight to the
        // Play command below.
        m_state.loadedRow = row;
        if (open.outcome != LayerOutcome::Done) {
            m_state.loaded = false;
            m_player.updateInfoPanel();
            m_state.positionDragging = false;
            switch (open.outcome) {
            case LayerOutcome::Done:
                break;
            case LayerOutcome::CannotOpenFile:
                emit m_player.errorRaised(Player::kCannotOpenText);
                break;
            case LayerOutcome::InvalidFile:
                emit m_player.errorRaised(Player::kCorruptText);
                break;
            case LayerOutcome::Failed:
                emit m_player.errorRaised(
                    QStringLiteral("Couldn't open the file.\r") + QString::fromStdString(open.why));
                break;
            }
            return;
        }
    }
    // Nothing open (an earlier open of this row failed): the panel keeps the device line.
    const LayerReply play = m_channel.sendCommand("Play " + kAlias + " From 0 notify");
    m_state.loaded = play.outcome == LayerOutcome::Done;
    m_player.updateInfoPanel();
    m_state.positionDragging = false;
}

void LayerPlayback::playEnded(LayerNotice notice)
{
    // Other notices do not restart the file, even with looping on.
    if (notice == LayerNotice::Successful && m_state.looping)
        m_channel.sendString("Play " + kAlias + " From 0 notify");
}

void LayerPlayback::shutDown()
{
    stop();
    m_channel.sendString("CLOSE " + kAlias);
}

void LayerPlayback::updatePosition()
{
    const int64_t position = layerPosition();
    // A length of 0 is what a failed open leaves; there is no scale then, and the division below
    // would fail.
    if (m_state.soundLength <= 0)
        return;
    emit m_player.positionChanged(clampToInt(Player::kPositionSteps * position / m_state.soundLength));
}

// The inverse of updatePosition(): half of kPositionSteps in a file of 120000 ms plays from 60000
// ms. The product is made in 64 bits, as it can exceed 32.
void LayerPlayback::releasePosition(int32_t step)
{
    playFrom(clampToInt(int64_t(step) * m_state.soundLength / Player::kPositionSteps));
}
