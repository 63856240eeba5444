/*
 * Plays a span of a MIDI file through FluidSynth, mixing gained and limited stereo sound into the
 * caller's buffer. play rebuilds the synthesiser state for the start position and sets the cursor;
 * render then alternates between sending the events that are due and rendering up to the next one.
 * Reaching the end, or a call to stop, swaps m_playing for m_ringing, and render goes on until the
 * tail has faded or its time is up. With both flags off, render adds nothing.
 */
#include "platform/midi/Sequencer.h"

#include "platform/midi/MidiControllers.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>

namespace midi {

namespace {

    // A tail below this (-120 dBFS) is silence; a tail that never falls below it ends here.
    constexpr float kSilence = 1e-6f;
    constexpr int kLongestTailS = 30;

} // namespace

Sequencer::Sequencer(const MidiFile& file, fluid_synth_t* synth, int rate, float gain)
    : m_file(file)
    , m_synth(synth)
    , m_rate(rate)
    , m_gain(gain)
    , m_limiter(rate)
{
}

// Rounds down, which keeps events in order: at 44100 Hz, 1500 us is 66.15 frames and gives 66.
int64_t Sequencer::frameOf(int64_t us) const { return us * m_rate / 1000000; }

void Sequencer::send(const MidiEvent& e) noexcept
{
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(m_synth, channel, e.data1);
        break;
    case 0x90:
        // Velocity 0 makes a note-on a note-off in MIDI.
        if (e.data2)
            fluid_synth_noteon(m_synth, channel, e.data1, e.data2);
        else
            fluid_synth_noteoff(m_synth, channel, e.data1);
        break;
    case 0xA0:
        fluid_synth_key_pressure(m_synth, channel, e.data1, e.data2);
        break;
    case 0xB0:
        fluid_synth_cc(m_synth, channel, e.data1, e.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(m_synth, channel, e.data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(m_synth, channel, e.data1);
        break;
    case 0xE0:
        // The low seven bits come first: 00 40 gives 64 * 128 = 8192, the centre.
        fluid_synth_pitch_bend(m_synth, channel, e.data1 | e.data2 << 7);
        break;
    case 0xF0:
        if (e.sysexLength > 0)
            fluid_synth_sysex(m_synth,
                reinterpret_cast<const char*>(m_file.sysexData().data() + e.sysexOffset),
                int(e.sysexLength), nullptr, nullptr, nullptr, 0);
        break;
    default:
        break;
    }
}

// Sends one channel's chased state in an order that matters: program, controllers, registered
// parameters, parameter selection, then bend and pressure. Notes that began earlier are not
// restarted.
void Sequencer::replay(int ch, const ChaseState::Channel& s) noexcept
{
    if (s.program != ChaseState::kUnset) {
        // A bank select waits for the next program change, so the bank of that moment goes out
        // here. The controller loop may follow with a newer one, which then waits as in a straight
        // play-through.
        if (s.bankMsbAtProgram != ChaseState::kUnset)
            fluid_synth_cc(m_synth, ch, kBankSelectMsb, s.bankMsbAtProgram);
        if (s.bankLsbAtProgram != ChaseState::kUnset)
            fluid_synth_cc(m_synth, ch, kBankSelectLsb, s.bankLsbAtProgram);
        fluid_synth_program_change(m_synth, ch, s.program);
    }
    // Channel mode messages, from kFirstChannelMode on, are commands such as all notes off rather
    // than lasting values.
    for (int n = 0; n < kFirstChannelMode; ++n) {
        if (s.cc[std::size_t(n)] != ChaseState::kUnset)
            fluid_synth_cc(m_synth, ch, n, s.cc[std::size_t(n)]);
    }
    bool rpnSent = false;
    for (int r = 0; r < kChasedRpns; ++r) {
        const int msb = s.rpnMsb[std::size_t(r)], lsb = s.rpnLsb[std::size_t(r)];
        if (msb == ChaseState::kUnset && lsb == ChaseState::kUnset)
            continue;
        // Data entry acts on the selected parameter, so the selection goes first.
        fluid_synth_cc(m_synth, ch, kRpnMsb, 0);
        fluid_synth_cc(m_synth, ch, kRpnLsb, r);
        if (msb != ChaseState::kUnset)
            fluid_synth_cc(m_synth, ch, kDataEntryMsb, msb);
        if (lsb != ChaseState::kUnset)
            fluid_synth_cc(m_synth, ch, kDataEntryLsb, lsb);
        rpnSent = true;
    }
    // Puts back the song's own selection, so that a data entry after the start position reaches
    // its parameter. If one half was not set, null is sent for it.
    if (s.selectedMsb != ChaseState::kUnset || s.selectedLsb != ChaseState::kUnset) {
        fluid_synth_cc(m_synth, ch, s.selectedIsNrpn ? kNrpnMsb : kRpnMsb,
            s.selectedMsb < 0 ? kRpnNull : s.selectedMsb);
        fluid_synth_cc(m_synth, ch, s.selectedIsNrpn ? kNrpnLsb : kRpnLsb,
            s.selectedLsb < 0 ? kRpnNull : s.selectedLsb);
    } else if (rpnSent) {
        // Deselects the last parameter sent above, which a later data entry would otherwise
        // change.
        fluid_synth_cc(m_synth, ch, kRpnMsb, kRpnNull);
        fluid_synth_cc(m_synth, ch, kRpnLsb, kRpnNull);
    }
    if (s.pitchBend != ChaseState::kUnset)
        fluid_synth_pitch_bend(m_synth, ch, s.pitchBend);
    if (s.pressure != ChaseState::kUnset)
        fluid_synth_channel_pressure(m_synth, ch, s.pressure);
}

// Events before `firstEvent` take effect through `chase` alone, so both must describe the same
// position as `fromFrame`.
void Sequencer::play(
    int64_t fromFrame, int64_t toFrame, std::size_t firstEvent, const ChaseState& chase) noexcept
{
    // A fresh synthesiser state, then what a straight play-through would have set by now.
    // The reset lets sounding voices play on (and revives ones ended just before it), so
    // they are ended after it.
    fluid_synth_system_reset(m_synth);
    fluid_synth_all_sounds_off(m_synth, -1);
    const auto& events = m_file.events();
    // Sysex goes before the channels, since a reset among these messages would wipe the state
    // replayed below.
    for (uint32_t i = 0; i < chase.sysexCount; ++i)
        send(events[m_file.sysexEvents()[i]]);
    for (int ch = 0; ch < 16; ++ch)
        replay(ch, chase.channels[std::size_t(ch)]);
    m_cursor = fromFrame;
    m_to = toFrame;
    m_next = firstEvent;
    m_playing = true;
    m_ringing = false;
}

void Sequencer::ringOut() noexcept
{
    m_playing = false;
    m_ringing = true;
    m_tailFrames = 0;
}

// A negative `atFrame` leaves the cursor where it is.
void Sequencer::stop(int64_t atFrame) noexcept
{
    fluid_synth_all_sounds_off(m_synth, -1);
    ringOut(); // the effects' tails
    if (atFrame >= 0)
        m_cursor = atFrame;
}

// Adds to `out` instead of overwriting it. The peak is taken after gain and limiter, so the tail
// is judged by what is heard.
float Sequencer::renderChunk(float* out, std::size_t frames) noexcept
{
    fluid_synth_write_float(m_synth, int(frames), m_left, 0, 1, m_right, 0, 1);
    for (std::size_t i = 0; i < frames; ++i) {
        m_block[2 * i] = m_left[i] * m_gain;
        m_block[2 * i + 1] = m_right[i] * m_gain;
    }
    m_limiter.process(m_block, frames);
    float peak = 0;
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        out[i] += m_block[i];
        peak = std::max(peak, std::fabs(m_block[i]));
    }
    return peak;
}

bool Sequencer::render(float* out, std::size_t frames) noexcept
{
    const auto& events = m_file.events();
    bool ended = false;
    std::size_t done = 0;
    while (done < frames) {
        std::size_t n = std::min(frames - done, kChunk);
        if (m_playing) {
            // Runs before the end is checked, so events on the end frame itself are still sent.
            while (m_next < events.size() && frameOf(events[m_next].timeUs) <= m_cursor)
                send(events[m_next++]);
            if (m_cursor >= m_to) {
                // Whatever a damaged or cut-off file left held is released.
                for (int ch = 0; ch < 16; ++ch)
                    fluid_synth_cc(m_synth, ch, kSustain, 0);
                // The pedals come up first, or sustained notes would go on sounding after this
                // call.
                fluid_synth_all_notes_off(m_synth, -1);
                ringOut(); // the released notes and the effects ring out
                ended = true;
                continue;
            }
            // At least 1 here, as due events are sent and the end is ruled out above, so the loop
            // moves on. Stopping at the next event lets it start on its own frame: a cursor of 100
            // and an event at 130 allow at most 30 frames.
            int64_t limit = m_to - m_cursor;
            if (m_next < events.size())
                limit = std::min(limit, frameOf(events[m_next].timeUs) - m_cursor);
            n = std::size_t(std::min<int64_t>(int64_t(n), limit));
        } else if (!m_ringing) {
            break;
        }
        const float peak = renderChunk(out + 2 * done, n);
        if (m_playing) {
            m_cursor += int64_t(n);
        } else {
            m_tailFrames += int64_t(n);
            // A low peak is not enough, as a voice may still be in a quiet delay or attack. The
            // time limit ends a tail that keeps sounding: at 48000 Hz, past 1440000 frames.
            if ((peak < kSilence && fluid_synth_get_active_voice_count(m_synth) == 0)
                || m_tailFrames > int64_t(kLongestTailS) * m_rate) {
                m_ringing = false;
                // Empties the look-ahead delay and restores full gain for the next playback.
                m_limiter.reset();
            }
        }
        done += n;
    }
    return ended;
}

} // namespace midi
