/*
 * Plays one MIDI file at a time through text commands to an MCI channel, under a single alias that
 * every command names. playSelectedMidi() closes the old file and opens the list's current row
 * when that differs from loadedIndex, then plays from the start. The outcome goes into the shared
 * state before the info panel callback runs. When a play ends, mciNotify() starts it over while
 * the loop box is checked.
 */
#include "midi/MidiPlayback.h"

#include "soundlist/SoundScan.h"

#include <QCheckBox>
#include <QListWidget>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace {

const std::string kAlias = "PlayingMIDI";

} // namespace

// An empty or non-numeric reply gives 0, so a status query without a number reads as position or
// length 0.
int32_t replyAsNumber(const std::string& reply)
{
    std::size_t i = 0;
    while (i < reply.size() && reply[i] == ' ')
        ++i;
    bool negative = false;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-')) {
        negative = reply[i] == '-';
        ++i;
    }
    // Digits beyond the 32-bit range saturate rather than wrap.
    int64_t value = 0;
    for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i) {
        value = value * 10 + (reply[i] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

MidiPlayback::MidiPlayback(SharedState& state, MciChannel& channel, MidiControls controls,
    std::function<void()> updateInfoPanel)
    : m_state(state)
    , m_channel(channel)
    , m_controls(controls)
    , m_updateInfoPanel(std::move(updateInfoPanel))
{
}

void MidiPlayback::stopMidi() { m_channel.sendMciString("STOP " + kAlias); }

int32_t MidiPlayback::midiPosition()
{
    return replyAsNumber(m_channel.sendMciString("Status " + kAlias + " Position"));
}

bool MidiPlayback::isPlaying() const
{
    // The match is exact: "paused", "stopped" or an empty reply all count as not playing.
    return m_channel.sendMciString("Status " + kAlias + " Mode") == "playing";
}

void MidiPlayback::playMidiFrom(int32_t n)
{
    m_channel.sendMciString("Play " + kAlias + " From " + std::to_string(n) + " notify");
}

MidiOpenResult MidiPlayback::playSelectedMidi()
{
    MidiOpenResult result;
    const int index = m_controls.soundList ? m_controls.soundList->currentRow() : -1;
    // Choosing the loaded row again skips the close and open and only restarts it from 0.
    if (index != m_state.loadedIndex) {
        setSlidersEnabled(false);
        m_channel.sendMciString("Close " + kAlias);
        const SoundEntry* entry = entryOfRow(m_controls.soundList, index);
        // Quoted so that blanks, " alias " or " type " in a name change nothing; a name with a
        // quotation mark in it cannot be quoted and is not opened.
        const std::string path = entry ? entry->fullPath : std::string();
        // Cleared before the open, so a failure doesn't leave the previous file's length behind.
        m_state.soundLength = 0;
        if (path.empty() || path.find('"') != std::string::npos) {
            result.outcome = MciOutcome::CannotOpenFile;
        } else {
            const MciReply open = m_channel.sendMciCommand("Open \"" + path + "\" Alias " + kAlias);
            result = { open.outcome, open.why };
            if (result.opened())
                m_state.soundLength
                    = replyAsNumber(m_channel.sendMciString("Status " + kAlias + " Length"));
        }
        // Recorded even when the open failed: the next call on this row goes straight to Play
        // instead of trying the open again.
        m_state.loadedIndex = index;
        if (!result.opened()) {
            m_state.soundFileSize = 0;
            if (m_updateInfoPanel)
                m_updateInfoPanel();
            m_state.positionDragging = false;
            return result;
        }
    }
    // Nothing open (an earlier open of this entry failed): the panel keeps the device line.
    const MciReply play = m_channel.sendMciCommand("Play " + kAlias + " From 0 notify");
    // Used as a flag here, not a byte count: 1 when Play was accepted, else 0.
    m_state.soundFileSize = play.outcome == MciOutcome::Done ? 1 : 0;
    if (m_updateInfoPanel)
        m_updateInfoPanel();
    m_state.positionDragging = false;
    return result;
}

void MidiPlayback::mciNotify(MidiNotice notice)
{
    // Only a play that ran to its end loops; any other notice leaves the sound as it is.
    if (notice == MidiNotice::Successful && m_controls.loopBox && m_controls.loopBox->isChecked())
        m_channel.sendMciString("Play " + kAlias + " From 0 notify");
}

void MidiPlayback::setSlidersEnabled(bool enabled)
{
    for (QWidget* slider :
        { m_controls.panSlider, m_controls.rateSlider, m_controls.volumeSlider }) {
        if (slider)
            slider->setEnabled(enabled);
    }
}

void MidiPlayback::shutDown()
{
    stopMidi();
    m_channel.sendMciString("CLOSE " + kAlias);
}
