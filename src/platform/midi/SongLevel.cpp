/*
 * Estimates a song's loudness from its events and its presets' levels, without playing it, and
 * turns that into a playback gain. presetsOf gathers presets the song selects, with their
 * fallbacks. estimateSongLoudness follows the channel state through the events in time order,
 * converts a note into power when it ends, and spreads that power over bins of time; overlapping
 * blocks of bins then go to gatedLoudness. songGain takes the distance to the target and keeps it
 * within fixed limits.
 */
#include "platform/midi/SongLevel.h"

#include "platform/midi/Loudness.h"
#include "platform/midi/MidiControllers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace midi {

namespace {

    // Counted from 0: this is General MIDI's percussion channel 10. Its bank is fixed, so bank
    // selects on it have no effect here.
    constexpr int kDrumChannel = 9;
    constexpr int kDrumBank = 128;
    // A note's hold counts up to this long, decaying as its preset's held level decays.
    constexpr double kLongestNoteS = 8.0;
    constexpr double kBinS = 0.1;
    constexpr std::size_t kBinsPerBlock = 4;

    struct ChannelState {
        int bank = 0;
        int program = 0;
        int volume = 100; // after a reset
        int expression = 127;
    };

    // The default modulators give volume and expression a concave curve of 96 dB, which is an
    // amplitude of (value / 127) squared.
    double curve(int value) { return std::pow(value / 127.0, 2); }

} // namespace

std::set<PresetId> presetsOf(const MidiFile& file)
{
    std::set<PresetId> presets;
    std::array<int, 16> bank {};
    auto select = [&](int channel, int program) {
        // The second preset of a pair is the fallback that levelFor turns to when the first has no
        // sound.
        if (channel == kDrumChannel) {
            presets.insert({ kDrumBank, program });
            presets.insert({ kDrumBank, 0 });
        } else {
            presets.insert({ bank[std::size_t(channel)], program });
            presets.insert({ 0, program });
        }
    };
    // A song may play notes before any program change, so program 0 is included for the 16
    // channels.
    for (int ch = 0; ch < 16; ++ch)
        select(ch, 0);
    for (const MidiEvent& e : file.events()) {
        const int ch = e.status & 0x0F;
        if ((e.status & 0xF0) == 0xB0 && e.data1 == kBankSelectMsb)
            bank[std::size_t(ch)] = e.data2;
        else if ((e.status & 0xF0) == 0xC0)
            select(ch, e.data1);
    }
    return presets;
}

double estimateSongLoudness(
    const MidiFile& file, const std::function<SynthHost::Level(PresetId)>& levelOf)
{
    std::array<ChannelState, 16> channels {};
    // Notes still held, per channel and key: when they started, their preset's level and the
    // power factor of velocity, volume and expression.
    struct Held {
        // -1 marks a key that is not held.
        int64_t startUs = -1;
        // Taken when the note starts, so a later program change does not alter a note already
        // held.
        SynthHost::Level::AtKey level;
        double scale = 0;
    };
    std::vector<Held> held(16 * 128);
    // The song's power over time in bins of kBinS: four of them make a gating block.
    std::vector<double> bins;
    // Adds steady power over a range, weighting a bin by the share of it that is covered: power 2
    // from 0.05 s to 0.25 s adds 1, 2 and 1 to the first three bins.
    auto add = [&](double power, double from, double to) {
        if (power <= 0 || to <= from)
            return;
        const std::size_t last = std::size_t(to / kBinS);
        if (bins.size() <= last)
            bins.resize(last + 1, 0.0);
        for (std::size_t b = std::size_t(from / kBinS); b <= last; ++b) {
            const double overlap
                = std::min(to, double(b + 1) * kBinS) - std::max(from, double(b) * kBinS);
            if (overlap > 0)
                bins[b] += power * overlap / kBinS;
        }
    };
    // Power p at time `at`, falling by `decay` e-folds per second, over [from, to).
    auto addDecaying = [&](double p, double decay, double at, double from, double to) {
        // The formula below divides by the decay, so a level that does not fall is added as steady
        // power.
        if (decay <= 0) {
            add(p, from, to);
            return;
        }
        if (p <= 0 || to <= from)
            return;
        const std::size_t last = std::size_t(to / kBinS);
        if (bins.size() <= last)
            bins.resize(last + 1, 0.0);
        for (std::size_t b = std::size_t(from / kBinS); b <= last; ++b) {
            const double x0 = std::max(from, double(b) * kBinS);
            const double x1 = std::min(to, double(b + 1) * kBinS);
            // The exact integral of the falling power over this part of the bin, divided by the
            // bin's length to give a mean. With p = 1, a decay of 2 and `at` = 0, the first bin
            // gets (1 - exp(-0.2)) / 2 / 0.1, about 0.906.
            if (x1 > x0)
                bins[b] += p * (std::exp(-decay * (x0 - at)) - std::exp(-decay * (x1 - at))) / decay
                    / kBinS;
        }
    };
    // Turns a held note into power in three parts: a steady onset, a decaying hold and a release.
    // It then frees the key, so a second note-off for it does nothing. Onset and held levels are
    // amplitudes and are squared; the release is an energy, so dividing by its duration gives
    // power.
    auto release = [&](Held& h, int64_t endUs) {
        if (h.startUs < 0)
            return;
        const double start = double(h.startUs) / 1e6;
        const double end = std::max(double(endUs) / 1e6, start);
        const double onsetEnd = std::min(end, start + SynthHost::kOnsetS);
        const double holdEnd = std::min(end, onsetEnd + kLongestNoteS);
        const SynthHost::Level::AtKey& l = h.level;
        add(h.scale * l.onset * l.onset, start, onsetEnd);
        // The held level is placed at the middle of its kHeldS window, so the decay raises power
        // before that point and lowers it after.
        addDecaying(h.scale * l.held * l.held, l.decayPerS,
            start + SynthHost::kOnsetS + SynthHost::kHeldS / 2, onsetEnd, holdEnd);
        add(h.scale * l.releaseEnergy / SynthHost::kReleaseS, end, end + SynthHost::kReleaseS);
        h.startUs = -1;
    };
    auto levelFor = [&](const ChannelState& c, int ch) {
        const PresetId wanted = ch == kDrumChannel ? PresetId { kDrumBank, c.program }
                                                   : PresetId { c.bank, c.program };
        SynthHost::Level level = levelOf(wanted);
        if (!level.sounds())
            level = levelOf(
                ch == kDrumChannel ? PresetId { kDrumBank, 0 } : PresetId { 0, c.program });
        return level;
    };
    for (const MidiEvent& e : file.events()) {
        const int ch = e.status & 0x0F;
        ChannelState& c = channels[std::size_t(ch)];
        switch (e.status & 0xF0) {
        case 0x90:
            if (e.data2 > 0) {
                Held& h = held[std::size_t(ch * 128 + e.data1)];
                // A repeated note-on ends the earlier note first; otherwise its start would be
                // overwritten and its power lost.
                release(h, e.timeUs);
                h.startUs = e.timeUs;
                const SynthHost::Level level = levelFor(c, ch);
                h.level = level.at(e.data1);
                // Volume is relative to 100, the reset value, so an untouched channel leaves the
                // preset's level unchanged. Velocity 127, volume 50 and expression 127 give an
                // amplitude of 0.25 and a power factor of 0.0625. Later volume or expression
                // changes do not reach a note already started.
                const double amplitude = std::pow(e.data2 / 127.0, level.velocityExponent)
                    * std::pow(c.volume / 100.0, 2) * curve(c.expression);
                h.scale = amplitude * amplitude;
                break;
            }
            [[fallthrough]];
        case 0x80:
            release(held[std::size_t(ch * 128 + e.data1)], e.timeUs);
            break;
        case 0xB0:
            if (e.data1 == kBankSelectMsb)
                c.bank = e.data2;
            else if (e.data1 == kChannelVolume)
                c.volume = e.data2;
            else if (e.data1 == kExpression)
                c.expression = e.data2;
            break;
        case 0xC0:
            c.program = e.data1;
            break;
        default:
            break;
        }
    }
    // Power is added only on release, so notes still held are ended at the song's length or they
    // would count for nothing.
    for (Held& h : held)
        release(h, file.lengthUs());
    // Blocks of 400 ms every 100 ms, as the measure takes them.
    std::vector<double> blocks;
    // Blocks overlap by three bins: 10 bins make 7 blocks, and fewer than 4 make none.
    for (std::size_t b = 0; b + kBinsPerBlock <= bins.size(); ++b) {
        double sum = 0;
        for (std::size_t i = 0; i < kBinsPerBlock; ++i)
            sum += bins[b + i];
        blocks.push_back(sum / kBinsPerBlock);
    }
    return gatedLoudness(blocks);
}

float songGain(const MidiFile& file, const std::function<SynthHost::Level(PresetId)>& levelOf)
{
    const double loudness = estimateSongLoudness(file, levelOf);
    // The limits keep a very quiet or very loud estimate from giving an extreme gain. Decibels
    // become an amplitude factor: 6 dB is about 1.995, -6 dB about 0.501.
    const double db = std::clamp(kTargetLoudness - loudness, kMinGainDb, kMaxGainDb);
    return float(std::pow(10.0, db / 20.0));
}

} // namespace midi
