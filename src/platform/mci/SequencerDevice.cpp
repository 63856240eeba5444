/*
 * Connects a MIDI sequencer to the audio engine: the device lives on the UI side and posts
 * commands, and the source carries them out in the engine's callback. open must succeed first,
 * then makeSource has to run before a play or stop is posted, because the source does the
 * conversion to frames. The sequencer does the playing; the source adds the publishing of
 * position, applied serial and end.
 */
#include "SequencerDevice.h"

#include "platform/audio/Engine.h"
#include "platform/files/ReadWholeFile.h"
#include "platform/mci/Errors.h"
#include "platform/midi/SongLevel.h"
#include "platform/midi/SynthHost.h"

#include <algorithm>

namespace mci {

namespace {

    constexpr std::size_t kMaxMidiFileBytes = 64u << 20;
    bool g_sequencerOpen = false; // the synthesiser serves one sequence at a time

} // namespace

// ---- render side ----

SequencerSource::SequencerSource(
    const midi::MidiFile& file, fluid_synth_t* synth, int rate, float gain)
    : CommandedSource(rate)
    , m_sequencer(file, synth, rate, gain)
{
}

void SequencerSource::apply(const Command& c) noexcept
{
    if (c.kind == Command::Play)
        m_sequencer.play(c.fromFrame, c.toFrame, c.firstEvent, c.chase);
    else
        m_sequencer.stop(c.fromFrame);
    publishPosition(m_sequencer.position());
    publishApplied(c.serial);
}

void SequencerSource::mix(float* out, std::size_t frames, int deviceRate) noexcept
{
    // Draining comes before the rate test, so a command is acknowledged even if nothing can be
    // rendered at this rate.
    drainCommands([this](const Command& c) { apply(c); });
    if (deviceRate != m_sequencer.rate())
        return; // the schedule and the synthesiser run at the sequencer's rate
    const bool ended = m_sequencer.render(out, frames);
    publishPosition(m_sequencer.position());
    // The end is published after the position, which by then is the one reached in this block.
    if (ended)
        publishEnded();
}

std::unique_ptr<SequencerDevice> SequencerDevice::open(const std::string& path, Error& error)
{
    // The flag is set by the constructor and cleared by the destructor, so an open that fails
    // below leaves the synthesiser free for the next try.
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
    std::optional<midi::MidiFile> file = midi::MidiFile::parse(bytes);
    if (!file) {
        error = Error::InvalidFile;
        return nullptr;
    }
    midi::SynthHost& host = midi::SynthHost::instance();
    fluid_synth_t* synth = host.synth();
    if (!synth) {
        error = Error::NoSoundFont;
        return nullptr;
    }
    // No source renders now (the last sequence has been closed): the UI thread may read the
    // presets this file needs and measure them.
    host.usePresets(midi::presetsOf(*file));
    // The presets were handed to the host just above, because this call asks it for their levels.
    const float gain = midi::songGain(*file, [&](midi::PresetId p) { return host.presetLevel(p); });
    error = Error::Ok;
    return std::unique_ptr<SequencerDevice>(new SequencerDevice(std::move(*file), synth, gain));
}

SequencerDevice::SequencerDevice(midi::MidiFile file, fluid_synth_t* synth, float gain)
    : m_file(std::move(file))
    , m_synth(synth)
    , m_gain(gain)
    , m_command(std::make_unique<SequencerSource::Command>())
{
    g_sequencerOpen = true;
}

SequencerDevice::~SequencerDevice()
{
    // The engine has to let go before the source is destroyed, as its callback may call mix.
    // Members then go in reverse order, so m_source dies before the m_file it was built on.
    if (m_source)
        audio::Engine::instance().detach(m_source.get());
    g_sequencerOpen = false;
}

ReportingSource* SequencerDevice::makeSource(int deviceRate)
{
    // The synthesiser is shared and must run at the rate the source counts its frames in.
    midi::SynthHost::instance().setSampleRate(deviceRate);
    m_source = std::make_unique<SequencerSource>(m_file, m_synth, deviceRate, m_gain);
    return m_source.get();
}

bool SequencerDevice::postPlay(uint32_t serial, int32_t fromMs, int32_t toMs)
{
    const int64_t fromUs = int64_t(fromMs) * 1000;
    // At or past the end the exact length in microseconds is used, since whole milliseconds could
    // miss the last fraction.
    const int64_t toUs = toMs >= m_file.lengthMs() ? m_file.lengthUs() : int64_t(toMs) * 1000;
    SequencerCommand& c = *m_command;
    c.kind = SequencerCommand::Play;
    c.serial = serial;
    c.fromFrame = m_source->frameOf(fromUs);
    c.toFrame = std::max(c.fromFrame, m_source->frameOf(toUs));
    c.firstEvent = m_file.firstEventAtOrAfter(fromUs);
    c.chase = midi::chaseTo(m_file, c.firstEvent);
    return m_source->post(c);
}

bool SequencerDevice::postStop(uint32_t serial, int32_t atMs)
{
    SequencerCommand& c = *m_command;
    c.kind = SequencerCommand::Stop;
    c.serial = serial;
    // Zero is a real position, the start of the song, so "stay" needs the negative value: atMs 0
    // gives frame 0, atMs -1 gives -1.
    c.fromFrame = atMs >= 0 ? m_source->frameOf(int64_t(atMs) * 1000) : -1;
    return m_source->post(c);
}

} // namespace mci
