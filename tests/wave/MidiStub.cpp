// Stands in for the MIDI playback object while its library is not built: the few calls the
// WAV controller makes, sending the command strings the real object documents.
#include "midi/MidiPlayback.h"

#include <QWidget>

#include <cctype>

int32_t ReplyAsNumber(const std::string& reply)
{
    // Leading spaces and one sign are skipped, then digits are read until something else turns up.
    // " -12 ms" gives -12, and a reply that is empty or has no digits gives 0.
    size_t i = 0;
    while (i < reply.size() && reply[i] == ' ')
        ++i;
    bool negative = false;
    if (i < reply.size() && (reply[i] == '-' || reply[i] == '+'))
        negative = reply[i++] == '-';
    int64_t v = 0;
    // isdigit is undefined for negative char values, hence the cast. The bound on v ends a long
    // run of digits before it can overflow the 64-bit sum.
    while (i < reply.size() && std::isdigit(static_cast<unsigned char>(reply[i])) && v < 1 << 30)
        v = v * 10 + (reply[i++] - '0');
    return int32_t(negative ? -v : v);
}

MidiPlayback::MidiPlayback(SharedState& state, MciChannel& channel, MidiControls controls,
    std::function<void()> updateInfoPanel)
    : m_state(state)
    , m_channel(channel)
    , m_controls(controls)
    , m_updateInfoPanel(std::move(updateInfoPanel))
{
}

void MidiPlayback::StopMidi() { m_channel.SendMciString("STOP PlayingMIDI"); }

int32_t MidiPlayback::MidiPosition()
{
    return ReplyAsNumber(m_channel.SendMciString("Status PlayingMIDI Position"));
}

void MidiPlayback::PlayMidiFrom(int32_t n)
{
    m_channel.SendMciString("Play PlayingMIDI From " + std::to_string(n) + " notify");
}

void MidiPlayback::PlaySelectedMidi()
{
    // No command is sent here: playing a selection only disables the three sliders and ends a drag
    // of the position slider.
    SetSlidersEnabled(false);
    m_state.PosBarDragging = false;
}

void MidiPlayback::MciNotify(int) { }

void MidiPlayback::SetSlidersEnabled(bool enabled)
{
    // A control left null is skipped.
    for (QWidget* w : { m_controls.TrackBar1, m_controls.TrackBar2, m_controls.TrackBar3 })
        if (w)
            w->setEnabled(enabled);
}

void MidiPlayback::Shutdown() { StopMidi(); }
