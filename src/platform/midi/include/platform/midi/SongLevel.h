#pragma once
// What a MIDI file asks of the synthesiser before it plays: the presets its channels select,
// and how loud it will sound, so that a sparse song is not left far quieter than a dense one.

#include "platform/midi/MidiFile.h"
#include "platform/midi/SynthHost.h"

#include <functional>
#include <set>

namespace midi {

// Every preset a play-through can select, with the ones FluidSynth falls back to when a bank
// lacks the program. Channel 10 (index 9) plays percussion, bank 128.
std::set<PresetId> presetsOf(const MidiFile& file);

// The song's integrated loudness (LUFS, BS.1770) at unit synth gain, modelled from its
// notes: each note adds, over the time it sounds, the power its preset's level (`levelOf`)
// gives a note held that long at its key (onset, a hold that decays as the preset's does,
// release), scaled by velocity, channel volume and expression as the SoundFont's default
// modulators scale them; the power over time is then gated as the measure gates it. -1000
// for a song without notes.
double estimateSongLoudness(
    const MidiFile& file, const std::function<SynthHost::Level(PresetId)>& levelOf);

// Songs are brought to the loudness of typical recordings (LUFS), by at most kMaxGainDb: a
// near-empty song is not raised into noise. The peak limiter is left to catch the rare peak.
constexpr double kTargetLoudness = -21.0;
constexpr double kMaxGainDb = 20.0;
constexpr double kMinGainDb = -40.0;

// The synth gain that brings the song to kTargetLoudness, within those limits.
float songGain(const MidiFile& file, const std::function<SynthHost::Level(PresetId)>& levelOf);

} // namespace midi
