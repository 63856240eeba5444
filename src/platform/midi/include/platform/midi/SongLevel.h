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

// The song's RMS level at unit synth gain, from its notes: each note adds the energy its
// preset's level (`levelOf`) gives a note held that long, onset, hold (up to a few seconds)
// and release, scaled by velocity, channel volume and expression as the SoundFont's default
// modulators scale them; averaged over the song's length. 0 for a song without notes.
double estimateSongLevel(
    const MidiFile& file, const std::function<SynthHost::Level(PresetId)>& levelOf);

} // namespace midi
