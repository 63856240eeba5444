// The MIDI file reader and the seek chase under libFuzzer: any bytes parse or refuse, and
// whatever parses keeps its invariants.

#include "platform/midi/MidiChase.h"
#include "platform/midi/MidiFile.h"

#include <cstdlib>

// Traps by aborting, so a broken invariant counts as a crash, while a refused file simply returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = midi::MidiFile::parse({ data, size });
    if (!file)
        return 0;
    const auto& events = file->events();
    int64_t last = 0;
    for (const midi::MidiEvent& e : events) {
        // Equal times are allowed, but time may not run backwards, nor pass the file's length by
        // more than 1 us.
        if (e.timeUs < last || e.timeUs > file->lengthUs() + 1)
            std::abort();
        // Summed in 64 bits, as a 32-bit sum could wrap to a small value and pass.
        if (e.status == 0xF0 && uint64_t(e.sysexOffset) + e.sysexLength > file->sysexData().size())
            std::abort();
        last = e.timeUs;
    }
    if (file->lengthMs() < 0)
        std::abort();
    const int64_t half = file->lengthUs() / 2;
    const std::size_t index = file->firstEventAtOrAfter(half);
    // An index equal to the event count means nothing lies at or after the halfway time.
    if (index > events.size() || (index < events.size() && events[index].timeUs < half))
        std::abort();
    const midi::ChaseState chase = midi::chaseTo(*file, index);
    if (chase.sysexCount > file->sysexEvents().size())
        std::abort();
    (void)file->msToTick(file->tickToMs(events.empty() ? 0 : events.back().tick));
    return 0;
}
