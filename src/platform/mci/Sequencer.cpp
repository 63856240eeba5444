/*
 * Plays a MIDI file through FluidSynth as a source of the audio engine, split between a UI side
 * and a render side. open reads, parses and measures the file; makeSource then builds the source,
 * which must exist before postPlay or postStop can turn milliseconds into frames. Commands cross
 * over through the source's queue, and mix drains them before it renders. apply sets up the
 * synthesiser and the cursor, send passes on events as they fall due, and render adds the limited
 * sound to the output.
 */
#include "Sequencer.h"
#include "SongLevel.h"

#include "platform/audio/Engine.h"
#include "platform/files/ReadWholeFile.h"
#include "platform/mci/Errors.h"
#include "platform/mci/SynthHost.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>

namespace mci {

namespace {

    constexpr std::size_t kMaxMidiFileBytes = 64u << 20;
    bool g_sequencerOpen = false; // the synthesiser serves one sequence at a time

    // A song's RMS level is brought to this, the loudness of a normalised recording (-15 dBFS),
    // by at most kMaxGain; what then passes the ceiling the limiter takes.
    constexpr double kTargetLevel = 0.18;
    constexpr double kMaxGain = 10.0; // +20 dB: a near-empty song is not raised into noise
    constexpr double kMinGain = 0.05;
    // A tail below this (-120 dBFS) is silence; a tail that never falls below it ends here.
    constexpr float kSilence = 1e-6f;
    constexpr int kLongestTailS = 30;

} // namespace

// ---- render side ----

SequencerSource::SequencerSource(const MidiFile& file, fluid_synth_t* synth, int rate, float gain)
    : CommandedSource(rate)
    , m_file(file)
    , m_synth(synth)
    , m_rate(rate)
    , m_gain(gain)
    , m_limiter(rate)
{
}

// The division drops the fraction: 500000 us at 44100 Hz is frame 22050. Play range and event
// times both go through here, so they round alike.
int64_t SequencerSource::frameOf(int64_t us) const { return us * m_rate / 1000000; }

void SequencerSource::send(const MidiEvent& e) noexcept
{
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(m_synth, channel, e.data1);
        break;
    case 0x90:
        // In MIDI a note-on with velocity 0 means note-off, and many files end their notes that
        // way.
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
        // The low seven bits come first, so data bytes 0 and 64 give 64 << 7 = 8192, the wheel's
        // centre.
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

void SequencerSource::apply(const Command& c) noexcept
{
    if (c.kind == Command::Play) {
        // A fresh synthesiser state, then what a straight play-through would have set by now.
        // The reset lets sounding voices play on (and revives ones ended just before it), so
        // they are ended after it.
        fluid_synth_system_reset(m_synth);
        fluid_synth_all_sounds_off(m_synth, -1);
        const auto& events = m_file.events();
        // Sysex goes first, because a reset message among them would wipe channel settings made
        // before it.
        for (uint32_t i = 0; i < c.chase.sysexCount; ++i)
            send(events[m_file.sysexEvents()[i]]);
        for (int ch = 0; ch < 16; ++ch) {
            const ChaseState::Channel& s = c.chase.channels[std::size_t(ch)];
            if (s.program != ChaseState::kUnset) {
                // A program change picks its preset from the bank in force at that moment, so the
                // bank of that time precedes it. The controller loop below may then set 0 and 32
                // to newer values.
                if (s.bankMsbAtProgram != ChaseState::kUnset)
                    fluid_synth_cc(m_synth, ch, 0, s.bankMsbAtProgram);
                if (s.bankLsbAtProgram != ChaseState::kUnset)
                    fluid_synth_cc(m_synth, ch, 32, s.bankLsbAtProgram);
                fluid_synth_program_change(m_synth, ch, s.program);
            }
            // Controllers 120 to 127 are channel mode messages such as all notes off, not settings
            // to restore, so the loop ends at 119.
            for (int n = 0; n < 120; ++n) {
                if (s.cc[std::size_t(n)] != ChaseState::kUnset)
                    fluid_synth_cc(m_synth, ch, n, s.cc[std::size_t(n)]);
            }
            bool rpnSent = false;
            // Registered parameters 0 to 2 are bend range, fine tuning and coarse tuning.
            // Controllers 101 and 100 select one and 6 and 38 write its value, so the selection
            // has to come first.
            for (int r = 0; r < 3; ++r) {
                const int msb = s.rpnMsb[std::size_t(r)], lsb = s.rpnLsb[std::size_t(r)];
                if (msb == ChaseState::kUnset && lsb == ChaseState::kUnset)
                    continue;
                fluid_synth_cc(m_synth, ch, 101, 0);
                fluid_synth_cc(m_synth, ch, 100, r);
                if (msb != ChaseState::kUnset)
                    fluid_synth_cc(m_synth, ch, 6, msb);
                if (lsb != ChaseState::kUnset)
                    fluid_synth_cc(m_synth, ch, 38, lsb);
                rpnSent = true;
            }
            // The loop above moved the selection, so the song's own is put back; otherwise a data
            // entry after the start point would change the wrong parameter. With none to restore,
            // 127 and 127 deselect.
            if (s.selectedMsb != ChaseState::kUnset || s.selectedLsb != ChaseState::kUnset) {
                fluid_synth_cc(m_synth, ch, s.selectedIsNrpn ? 99 : 101,
                    s.selectedMsb < 0 ? 127 : s.selectedMsb);
                fluid_synth_cc(m_synth, ch, s.selectedIsNrpn ? 98 : 100,
                    s.selectedLsb < 0 ? 127 : s.selectedLsb);
            } else if (rpnSent) {
                fluid_synth_cc(m_synth, ch, 101, 127);
                fluid_synth_cc(m_synth, ch, 100, 127);
            }
            if (s.pitchBend != ChaseState::kUnset)
                fluid_synth_pitch_bend(m_synth, ch, s.pitchBend);
            if (s.pressure != ChaseState::kUnset)
                fluid_synth_channel_pressure(m_synth, ch, s.pressure);
        }
        m_cursor = c.fromFrame;
        m_to = c.toFrame;
        m_next = c.firstEvent;
        m_playing = true;
        m_ringing = false;
    } else {
        fluid_synth_all_sounds_off(m_synth, -1);
        m_playing = false;
        m_ringing = true; // the effects' tails
        m_tailFrames = 0;
        if (c.fromFrame >= 0)
            m_cursor = c.fromFrame;
    }
    publishPosition(m_cursor);
    publishApplied(c.serial);
}

// frames must not exceed kChunk, the length of the left and right buffers; mix cuts its blocks to
// that. The peak is taken from this source's limited block, not from out, to which the block is
// only added.
float SequencerSource::render(float* out, std::size_t frames) noexcept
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

void SequencerSource::mix(float* out, std::size_t frames, int deviceRate) noexcept
{
    // Commands are applied even when the rate test below returns early, so their serials are still
    // reported back.
    drainCommands([this](const Command& c) { apply(c); });
    if (deviceRate != m_rate)
        return; // the schedule and the synthesiser run at m_rate

    const auto& events = m_file.events();
    std::size_t done = 0;
    while (done < frames) {
        std::size_t n = std::min(frames - done, kChunk);
        if (m_playing) {
            while (m_next < events.size() && frameOf(events[m_next].timeUs) <= m_cursor)
                send(events[m_next++]);
            if (m_cursor >= m_to) {
                // Whatever a damaged or cut-off file left held is released.
                for (int ch = 0; ch < 16; ++ch)
                    fluid_synth_cc(m_synth, ch, 64, 0);
                // The sustain pedals are lifted first, since a held pedal would keep these notes
                // sounding after their note-off.
                fluid_synth_all_notes_off(m_synth, -1);
                m_playing = false;
                m_ringing = true; // the released notes and the effects ring out
                m_tailFrames = 0;
                publishPosition(m_cursor);
                publishEnded();
                // The end used up no frames, so the next turn starts the tail in this same buffer.
                continue;
            }
            // A block stops at the next event or the end, so an event takes effect on its own
            // frame: with the cursor at 1000 and an event at 1100, 100 frames are rendered, not
            // 256. The limit is at least 1, as due events are already sent and the cursor is below
            // m_to, so the loop moves on.
            int64_t limit = m_to - m_cursor;
            if (m_next < events.size())
                limit = std::min(limit, frameOf(events[m_next].timeUs) - m_cursor);
            n = std::size_t(std::min<int64_t>(int64_t(n), limit));
        } else if (!m_ringing) {
            break;
        }
        const float peak = render(out + 2 * done, n);
        if (m_playing) {
            m_cursor += int64_t(n);
        } else {
            m_tailFrames += int64_t(n);
            // Both tests are needed: a voice in a slow attack can still be quiet, and reverb
            // outlasts the last voice. The time cap is 1323000 frames at 44100 Hz.
            if ((peak < kSilence && fluid_synth_get_active_voice_count(m_synth) == 0)
                || m_tailFrames > int64_t(kLongestTailS) * m_rate) {
                m_ringing = false;
                m_limiter.reset();
            }
        }
        done += n;
    }
    publishPosition(m_cursor);
}

// ---- control side ----

std::unique_ptr<SequencerDevice> SequencerDevice::open(const std::string& path, Error& error)
{
    if (g_sequencerOpen) {
        error = Error::DeviceInUse;
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    switch (platform::files::readWholeFile(path, bytes, kMaxMidiFileBytes)) {
    case platform::files::ReadWholeResult::Ok:
        break;
    case platform::files::ReadWholeResult::CannotOpen:
        error = Error::CannotOpenFile;
        return nullptr;
    case platform::files::ReadWholeResult::TooLarge:
        error = Error::InvalidFile;
        return nullptr;
    }
    std::optional<MidiFile> file = MidiFile::parse(bytes);
    if (!file) {
        error = Error::InvalidFile;
        return nullptr;
    }
    SynthHost& host = SynthHost::instance();
    fluid_synth_t* synth = host.synth();
    if (!synth) {
        error = Error::NoSoundFont;
        return nullptr;
    }
    // No source renders now (the last sequence has been closed): the UI thread may read the
    // presets this file needs and measure them.
    host.usePresets(presetsOf(*file));
    const double level = estimateSongLevel(*file, [&](PresetId p) { return host.presetLevel(p); });
    // A level of 0.09 gives 0.18 / 0.09 = 2, while 0.01 would give 18 and is held to 10. Level 0
    // cannot be divided by and takes the top gain.
    const double gain = level > 0 ? std::clamp(kTargetLevel / level, kMinGain, kMaxGain) : kMaxGain;
    error = Error::Ok;
    return std::unique_ptr<SequencerDevice>(
        new SequencerDevice(std::move(*file), synth, float(gain)));
}

SequencerDevice::SequencerDevice(MidiFile file, fluid_synth_t* synth, float gain)
    : m_file(std::move(file))
    , m_synth(synth)
    , m_gain(gain)
    , m_command(std::make_unique<SequencerSource::Command>())
{
    g_sequencerOpen = true;
}

SequencerDevice::~SequencerDevice()
{
    if (m_source)
        audio::Engine::instance().detach(m_source.get());
    g_sequencerOpen = false;
}

ReportingSource* SequencerDevice::makeSource(int deviceRate)
{
    SynthHost::instance().setSampleRate(deviceRate);
    m_source = std::make_unique<SequencerSource>(m_file, m_synth, deviceRate, m_gain);
    return m_source.get();
}

bool SequencerDevice::postPlay(uint32_t serial, int32_t fromMs, int32_t toMs)
{
    const int64_t fromUs = int64_t(fromMs) * 1000;
    const int64_t toUs = toMs >= m_file.lengthMs() ? m_file.lengthUs() : int64_t(toMs) * 1000;
    SequencerCommand& c = *m_command;
    c.kind = SequencerCommand::Play;
    c.serial = serial;
    c.fromFrame = m_source->frameOf(fromUs);
    // A range that ends before it starts becomes empty, so mix ends it at fromFrame instead of
    // rendering a negative length.
    c.toFrame = std::max(c.fromFrame, m_source->frameOf(toUs));
    c.firstEvent = m_file.firstEventAtOrAfter(fromUs);
    // The chase stops where firstEvent begins, so an event is either folded into the channel state
    // or sent by mix, not both.
    c.chase = chaseTo(m_file, c.firstEvent);
    return m_source->post(c);
}

bool SequencerDevice::postStop(uint32_t serial, int32_t atMs)
{
    SequencerCommand& c = *m_command;
    c.kind = SequencerCommand::Stop;
    c.serial = serial;
    c.fromFrame = atMs >= 0 ? m_source->frameOf(int64_t(atMs) * 1000) : -1;
    return m_source->post(c);
}

} // namespace mci
