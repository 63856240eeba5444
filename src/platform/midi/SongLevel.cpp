#include "platform/midi/SongLevel.h"

#include "platform/midi/MidiControllers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace midi {

namespace {

    constexpr int kDrumChannel = 9;
    constexpr int kDrumBank = 128;
    // A note's hold counts up to this long: most instruments decay further, and a sustained
    // one rarely holds its full level for long.
    constexpr double kLongestNoteS = 1.0;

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
        if (channel == kDrumChannel) {
            presets.insert({ kDrumBank, program });
            presets.insert({ kDrumBank, 0 });
        } else {
            presets.insert({ bank[std::size_t(channel)], program });
            presets.insert({ 0, program });
        }
    };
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

double estimateSongLevel(
    const MidiFile& file, const std::function<SynthHost::Level(PresetId)>& levelOf)
{
    std::array<ChannelState, 16> channels {};
    // Notes still held, per channel and key: when they started, their preset's level and the
    // amplitude factor of velocity, volume and expression.
    struct Held {
        int64_t startUs = -1;
        SynthHost::Level level;
        double scale = 0;
    };
    std::vector<Held> held(16 * 128);
    double energy = 0; // mean square times seconds
    auto release = [&](Held& h, int64_t endUs) {
        if (h.startUs < 0)
            return;
        const double seconds = std::max(double(endUs - h.startUs) / 1e6, 0.0);
        const double onset = std::min(seconds, SynthHost::kOnsetS);
        const double hold = std::clamp(seconds - SynthHost::kOnsetS, 0.0, kLongestNoteS);
        const SynthHost::Level& l = h.level;
        energy += h.scale * h.scale
            * (l.onset * l.onset * onset + l.held * l.held * hold + l.releaseEnergy);
        h.startUs = -1;
    };
    auto levelFor = [&](const ChannelState& c, int ch) {
        const PresetId wanted = ch == kDrumChannel ? PresetId { kDrumBank, c.program }
                                                   : PresetId { c.bank, c.program };
        SynthHost::Level level = levelOf(wanted);
        if (level.onset <= 0)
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
                release(h, e.timeUs);
                h.startUs = e.timeUs;
                h.level = levelFor(c, ch);
                h.scale = std::pow(e.data2 / 127.0, h.level.velocityExponent)
                    * std::pow(c.volume / 100.0, 2) * curve(c.expression);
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
    for (Held& h : held)
        release(h, file.lengthUs());
    const double seconds = double(file.lengthUs()) / 1e6;
    return seconds > 0 ? std::sqrt(energy / seconds) : 0.0;
}

} // namespace midi
