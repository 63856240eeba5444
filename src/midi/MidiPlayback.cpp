#include "midi/MidiPlayback.h"

#include "soundlist/SoundList.h"

#include <QCheckBox>
#include <QListWidget>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace {

const std::string kAlias = "PlayingMIDI";

} // namespace

int32_t ReplyAsNumber(const std::string& reply)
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

void MidiPlayback::StopMidi() { m_channel.SendMciString("STOP " + kAlias); }

int32_t MidiPlayback::MidiPosition()
{
    return ReplyAsNumber(m_channel.SendMciString("Status " + kAlias + " Position"));
}

void MidiPlayback::PlayMidiFrom(int32_t n)
{
    m_channel.SendMciString("Play " + kAlias + " From " + std::to_string(n) + " notify");
}

void MidiPlayback::PlaySelectedMidi()
{
    const int index = m_controls.ListBox1 ? m_controls.ListBox1->currentRow() : -1;
    if (index != m_state.LoadedIndex) {
        SetSlidersEnabled(false);
        m_channel.SendMciString("Close " + kAlias);
        const BoxItemDataType* entry = EntryOfRow(m_controls.ListBox1, index);
        // Quoted so that blanks, " alias " or " type " in a name change nothing; a name with a
        // quotation mark in it cannot be quoted and is not opened (its length then reads 0).
        const std::string path = entry ? entry->FullPath : std::string();
        if (!path.empty() && path.find('"') == std::string::npos) {
            m_channel.SendMciString("Open \"" + path + "\" Alias " + kAlias);
            m_state.SoundLength
                = ReplyAsNumber(m_channel.SendMciString("Status " + kAlias + " Length"));
        } else {
            m_state.SoundLength = 0;
        }
        m_state.LoadedIndex = index;
    }
    m_channel.SendMciString("Play " + kAlias + " From 0 notify");
    m_state.SoundFileSize = 1;
    if (m_updateInfoPanel)
        m_updateInfoPanel();
    m_state.PosBarDragging = false;
}

void MidiPlayback::MciNotify(int code)
{
    if (code == 1 && m_controls.Loop && m_controls.Loop->isChecked())
        m_channel.SendMciString("Play " + kAlias + " From 0 notify");
}

void MidiPlayback::SetSlidersEnabled(bool enabled)
{
    for (QWidget* slider : { m_controls.TrackBar1, m_controls.TrackBar2, m_controls.TrackBar3 }) {
        if (slider)
            slider->setEnabled(enabled);
    }
}

void MidiPlayback::Shutdown()
{
    StopMidi();
    m_channel.SendMciString("CLOSE " + kAlias);
}
