// Writes the demo folder: a few WAV files (ones that play and two that will not) and MIDI
// files, with a subfolder so that "/SUBDIR" has something to find.
//
// usage: sonavo_make_demo <output folder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Synthesizes a handful of short sounds and tunes from formulas and fixed note tables and writes
// them as WAV and Standard MIDI files. For WAV, addNote mixes notes into a float Sound, finish
// scales and fades the result, pcm or muLaw turns it into bytes, and riffWave wraps those in
// chunks. For MIDI, a MidiTrack collects events at absolute ticks in whatever order is handy, and
// midiFile sorts them and stores the gaps between them. Both paths build a Bytes buffer in memory,
// which main hands to save. No clock or random device is read, so the notes are the same on every
// run.
constexpr double kPi = 3.14159265358979323846;

// ---- Byte output -------------------------------------------------------------------------

struct Bytes {
    // Multi-byte values are split by shifts, so the output doesn't depend on the host's byte
    // order. WAV numbers use the le functions, MIDI the be ones.
    std::vector<std::uint8_t> data;
    // The cast keeps the low 8 bits, which is why the wider writers can pass shifted values
    // without masking them.
    void u8(unsigned v) { data.push_back(std::uint8_t(v)); }
    void le16(unsigned v) { u8(v), u8(v >> 8); }
    void le24(std::uint32_t v) { u8(v), u8(v >> 8), u8(v >> 16); }
    void le32(std::uint32_t v) { le16(v & 0xFFFF), le16(v >> 16); }
    void be16(unsigned v) { u8(v >> 8), u8(v); }
    void be32(std::uint32_t v) { be16(v >> 16), be16(v & 0xFFFF); }
    void text(const char* s)
    {
        // Neither a terminator nor a length is written; chunk tags need exactly their four
        // characters.
        while (*s)
            u8(std::uint8_t(*s++));
    }
    void append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
    }
};

bool save(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data.data()), std::streamsize(bytes.data.size()));
    // Closing flushes the buffer, so a write that fails only then, on a full disk for example,
    // still shows in the check below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "sonavo_make_demo: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// ---- Synthesis ---------------------------------------------------------------------------

// Interleaved float samples in -1..1.
struct Sound {
    int rate;
    int channels;
    std::vector<float> samples;
    // Starts silent, since addNote adds to what is there. Five seconds of stereo at 44100 Hz give
    // 220500 frames, or 441000 floats.
    Sound(int r, int c, double seconds)
        : rate(r)
        , channels(c)
        , samples(std::size_t(seconds * r) * std::size_t(c), 0.0f)
    {
    }
    std::size_t frames() const { return samples.size() / std::size_t(channels); }
};

// Equal temperament around note 69 at 440 Hz: 12 semitones double the frequency, so 81 gives 880
// Hz and 60 about 261.6 Hz.
double noteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

// A soft bell-like tone: a few harmonics, a short attack and an exponential decay, ending
// in a short release so no note stops with a click.
void addNote(Sound& s, double start, double length, int midiNote, double level, double pan,
    double decay = 2.5)
{
    const double hz = noteHz(midiNote);
    const std::size_t first = std::size_t(start * s.rate);
    const std::size_t count = std::size_t(length * s.rate);
    const double attack = 0.012, release = 0.08;
    // Equal-power panning: the squares of the two gains add up to 1, so loudness holds across the
    // field. Pan -1 is left only, 0 gives about 0.707 on both sides, 1 is right only.
    const double left = std::cos((pan + 1) * kPi / 4), right = std::sin((pan + 1) * kPi / 4);
    // A note that would run past the end of the sound is cut there rather than growing the buffer.
    for (std::size_t i = 0; i < count && first + i < s.frames(); ++i) {
        const double t = double(i) / s.rate;
        double env = std::exp(-t * decay);
        if (t < attack)
            env *= t / attack;
        if (t > length - release)
            env *= std::max(0.0, (length - t) / release);
        const double w = 2 * kPi * hz * t;
        // The second and fourth partials carry an extra decay, so the tone starts bright and
        // mellows. The factor 4.01 puts the top one slightly out of tune, as in a struck bell.
        const double v = level * env
            * (std::sin(w) + 0.35 * std::sin(2 * w) * std::exp(-t * 3) + 0.12 * std::sin(3 * w)
                + 0.05 * std::sin(4.01 * w) * std::exp(-t * 6));
        if (s.channels == 1) {
            // Added, not assigned, so overlapping notes mix. The sum may leave -1..1 until finish
            // scales it.
            s.samples[first + i] += float(v);
        } else {
            s.samples[(first + i) * 2] += float(v * left);
            s.samples[(first + i) * 2 + 1] += float(v * right);
        }
    }
}

// Scales to a comfortable peak and fades the whole sound in and out.
void finish(Sound& s, double peak = 0.7)
{
    float maxAbs = 0;
    for (float v : s.samples)
        maxAbs = std::max(maxAbs, std::fabs(v));
    // An all-zero sound gets gain 0, which avoids dividing by zero.
    const double gain = maxAbs > 0 ? peak / maxAbs : 0;
    const std::size_t frames = s.frames();
    const std::size_t fadeIn = std::size_t(0.02 * s.rate), fadeOut = std::size_t(0.25 * s.rate);
    for (std::size_t f = 0; f < frames; ++f) {
        double g = gain;
        if (f < fadeIn)
            g *= double(f) / fadeIn;
        // Written as a sum because frames - fadeOut would wrap around for a sound shorter than the
        // fade. With 220500 frames and a fade of 11025, the first frame turned down is 209476, by
        // 11024/11025.
        if (f + fadeOut > frames)
            g *= double(frames - f) / fadeOut;
        for (int c = 0; c < s.channels; ++c)
            s.samples[f * std::size_t(s.channels) + std::size_t(c)] *= float(g);
    }
}

// ---- WAV ---------------------------------------------------------------------------------

Bytes riffWave(unsigned formatTag, int channels, int rate, int bits, const Bytes& samples,
    bool factChunk = false)
{
    // Bytes per frame, with the sample width rounded up to whole bytes: 24-bit stereo gives 2 * 3
    // = 6, hence 288000 bytes per second at 48000 Hz.
    const unsigned blockAlign = unsigned(channels * ((bits + 7) / 8));
    Bytes fmt;
    fmt.le16(formatTag);
    fmt.le16(unsigned(channels));
    fmt.le32(std::uint32_t(rate));
    fmt.le32(std::uint32_t(rate) * blockAlign);
    fmt.le16(blockAlign);
    fmt.le16(unsigned(bits));
    // Plain PCM keeps the 16-byte format chunk; other formats carry the size of their extra data,
    // here none, which makes it 18 bytes.
    if (formatTag != 1)
        fmt.le16(0); // cbSize

    Bytes body;
    body.text("WAVE");
    body.text("fmt ");
    body.le32(std::uint32_t(fmt.data.size()));
    body.append(fmt);
    if (factChunk) {
        body.text("fact");
        body.le32(4);
        // Sample count per channel, which can't be told from the byte count alone in a compressed
        // format.
        body.le32(std::uint32_t(samples.data.size() / blockAlign));
    }
    body.text("data");
    body.le32(std::uint32_t(samples.data.size()));
    body.append(samples);
    // The pad byte is left out of the data chunk's own size but counted in the RIFF size. The
    // doorbell needs it: 24255 one-byte samples.
    if (samples.data.size() % 2)
        body.u8(0); // chunks are padded to even length

    Bytes file;
    file.text("RIFF");
    // Covers everything after this field, "WAVE" included, but not the 8 bytes of tag and size.
    file.le32(std::uint32_t(body.data.size()));
    file.append(body);
    return file;
}

long quantize(float v, long maxValue)
{
    // Clamping first keeps the integer in range. The scale is symmetric, so with 32767 an input of
    // -1 gives -32767, and -32768 does not occur.
    return std::lround(std::clamp(double(v), -1.0, 1.0) * double(maxValue));
}

Bytes pcm(const Sound& s, int bits)
{
    Bytes b;
    for (float v : s.samples) {
        // 8-bit WAV samples are unsigned with silence at 128, so the result runs from 1 to 255;
        // the wider formats are two's complement.
        if (bits == 8)
            b.u8(unsigned(quantize(v, 127) + 128));
        else if (bits == 16)
            b.le16(unsigned(quantize(v, 32767)) & 0xFFFF);
        else
            b.le24(std::uint32_t(quantize(v, 8388607)) & 0xFFFFFF);
    }
    return b;
}

// G.711 mu-law.
std::uint8_t muLaw(float v)
{
    // The limit leaves room for the 0x84 added below: 32635 + 132 = 32767, which still fits in 15
    // bits.
    int sample = int(quantize(v, 32635));
    const int sign = sample < 0 ? 0x80 : 0;
    if (sample < 0)
        sample = -sample;
    sample += 0x84;
    int exponent = 7;
    // Finds the highest set bit. The added 0x84 guarantees that bit 7 or a higher one is set, so
    // exponent 0 is a true match too.
    for (int mask = 0x4000; (sample & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (sample >> (exponent + 3)) & 0x0F;
    // Mu-law bytes are stored inverted. Silence becomes 132, exponent 0, mantissa 0, and so 0xFF;
    // full scale gives 0x80 when positive and 0x00 when negative.
    return std::uint8_t(~(sign | (exponent << 4) | mantissa));
}

// ---- MIDI --------------------------------------------------------------------------------

struct MidiTrack {
    struct Event {
        // Absolute time from the start of the track; midiFile turns it into a delta.
        std::uint32_t tick;
        int order; // note-offs before note-ons at the same tick
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Event> events;

    void note(std::uint32_t tick, std::uint32_t length, int channel, int key, int velocity)
    {
        events.push_back({ tick, 1,
            { std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(velocity) } });
        events.push_back({ tick + length, 0,
            { std::uint8_t(0x80 | channel), std::uint8_t(key), std::uint8_t(0) } });
    }
    void program(int channel, int number)
    {
        // Order -1 puts the instrument choice ahead of notes at tick 0, even when it is added
        // after them, as odeToJoy does for its bass.
        events.push_back({ 0, -1, { std::uint8_t(0xC0 | channel), std::uint8_t(number) } });
    }
    void tempo(int bpm)
    {
        // MIDI stores tempo as microseconds per quarter note in three bytes: 120 bpm is 500000,
        // written 07 A1 20.
        const std::uint32_t us = std::uint32_t(60000000 / bpm);
        events.push_back({ 0, -2,
            { 0xFF, 0x51, 0x03, std::uint8_t(us >> 16), std::uint8_t(us >> 8),
                std::uint8_t(us) } });
    }
    void timeSignature(int beats)
    {
        // The denominator is a power of two, so 0x02 means quarter notes. Then come 24 MIDI clocks
        // per metronome click and 8 thirty-second notes per quarter.
        events.push_back({ 0, -2, { 0xFF, 0x58, 0x04, std::uint8_t(beats), 0x02, 0x18, 0x08 } });
    }
};

void varLength(Bytes& b, std::uint32_t v)
{
    // Seven bits per byte, so 32 bits need at most five. Groups are gathered lowest first and
    // written in reverse, with the top bit set on all but the last: 480 becomes 83 60.
    std::uint8_t buffer[5];
    int n = 0;
    buffer[n++] = std::uint8_t(v & 0x7F);
    while (v >>= 7)
        buffer[n++] = std::uint8_t(0x80 | (v & 0x7F));
    while (n)
        b.u8(buffer[--n]);
}

constexpr unsigned kDivision = 480; // ticks per quarter note

Bytes midiFile(MidiTrack track)
{
    // Sorting must come before the deltas, as an earlier tick after a later one would wrap the
    // unsigned subtraction. A key struck again at the tick where it ends is released first, so the
    // new note isn't cut off.
    std::stable_sort(track.events.begin(), track.events.end(), [](const auto& a, const auto& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    Bytes body;
    std::uint32_t now = 0;
    for (const auto& e : track.events) {
        varLength(body, e.tick - now);
        now = e.tick;
        for (std::uint8_t byte : e.bytes)
            body.u8(byte);
    }
    varLength(body, kDivision); // a little silence before the end
    // The end-of-track event, which every MIDI track must finish with.
    body.u8(0xFF), body.u8(0x2F), body.u8(0x00);

    Bytes file;
    file.text("MThd");
    file.be32(6);
    file.be16(0); // one track
    file.be16(1);
    file.be16(kDivision);
    file.text("MTrk");
    file.be32(std::uint32_t(body.data.size()));
    file.append(body);
    return file;
}

// ---- The demo sounds ---------------------------------------------------------------------

// 16-bit stereo, 44100 Hz, 5 s: a C major arpeggio rising across the stereo field, then
// the chord held. About 860 KiB, so loading it shows the progress gauge.
Bytes morningChord()
{
    Sound s(44100, 2, 5.0);
    const int notes[] = { 60, 64, 67, 72, 76 };
    // Each note starts 0.3 s after the last and runs to the end of the sound, while the pan goes
    // from -0.8 to 0.8 in steps of 0.4.
    for (int i = 0; i < 5; ++i)
        addNote(s, 0.3 * i, 5.0 - 0.3 * i, notes[i], 0.5, -0.8 + 0.4 * i, 0.9);
    addNote(s, 1.5, 3.5, 48, 0.35, 0.0, 0.8);
    finish(s);
    return riffWave(1, 2, 44100, 16, pcm(s, 16));
}

// 8-bit mono, 11025 Hz: a two-tone door chime.
Bytes doorbell()
{
    Sound s(11025, 1, 2.2);
    addNote(s, 0.0, 1.2, 76, 0.6, 0, 2.0);
    addNote(s, 0.55, 1.65, 72, 0.6, 0, 1.8);
    finish(s, 0.8);
    return riffWave(1, 1, 11025, 8, pcm(s, 8));
}

// 24-bit PCM: a valid file this player does not play.
Bytes studioMaster()
{
    Sound s(48000, 2, 1.5);
    for (int key : { 57, 61, 64 })
        addNote(s, 0, 1.5, key, 0.4, 0, 1.5);
    finish(s);
    return riffWave(1, 2, 48000, 24, pcm(s, 24));
}

// Mu-law telephone audio: another format that will not play.
Bytes telephone()
{
    Sound s(8000, 1, 1.2);
    // A ring-back tone: 440 Hz and 480 Hz together.
    for (std::size_t i = 0; i < s.frames(); ++i) {
        const double t = double(i) / s.rate;
        // The two sines can add up to nearly 2; finish brings the peak down to 0.5 before
        // encoding.
        s.samples[i] = float(std::sin(2 * kPi * 440 * t) + std::sin(2 * kPi * 480 * t));
    }
    finish(s, 0.5);
    Bytes data;
    for (float v : s.samples)
        data.u8(muLaw(v));
    return riffWave(7, 1, 8000, 8, data, true);
}

// 16-bit mono, 22050 Hz: a few pentatonic chime notes, the same every build.
Bytes windChime()
{
    Sound s(22050, 1, 3.5);
    const int scale[] = { 72, 74, 76, 79, 81, 84, 86, 88 };
    std::uint32_t seed = 20061;
    for (int i = 0; i < 9; ++i) {
        // A linear congruential step with a fixed seed; unsigned overflow is well defined, so each
        // build gets the same notes.
        seed = seed * 1103515245u + 12345u;
        const int key = scale[(seed >> 16) % 8];
        const double start = 0.05 + i * 0.3 + ((seed >> 8) % 100) / 1000.0;
        // The length makes each note end at 3.4 s, whatever its start, just inside the 3.5 s
        // buffer.
        addNote(s, start, 3.4 - start, key, 0.3 + ((seed >> 4) % 20) / 100.0, 0, 1.6);
    }
    finish(s, 0.6);
    return riffWave(1, 1, 22050, 16, pcm(s, 16));
}

// Beethoven's "Ode to Joy", its first phrase, on a music box.
Bytes odeToJoy()
{
    MidiTrack t;
    t.tempo(120);
    t.program(0, 10);
    const struct {
        int key;
        double beats;
    } tune[]
        = { { 64, 1 }, { 64, 1 }, { 65, 1 }, { 67, 1 }, { 67, 1 }, { 65, 1 }, { 64, 1 }, { 62, 1 },
              { 60, 1 }, { 60, 1 }, { 62, 1 }, { 64, 1 }, { 64, 1.5 }, { 62, 0.5 }, { 62, 2 } };
    std::uint32_t tick = 0;
    for (const auto& n : tune) {
        const auto length = std::uint32_t(n.beats * kDivision);
        // Stops 20 ticks early so repeated keys are heard as separate notes; 1.5 beats take 720
        // ticks and sound for 700.
        t.note(tick, length - 20, 0, n.key, 90);
        tick += length;
    }
    // A soft bass under each bar.
    const int bass[] = { 48, 43, 48, 43 };
    // The tune adds up to 16 beats, which these four bars of four match; a change to one needs the
    // other.
    for (int bar = 0; bar < 4; ++bar)
        t.note(std::uint32_t(bar) * 4 * kDivision, 4 * kDivision - 40, 1, bass[bar], 60);
    t.program(1, 0);
    return midiFile(t);
}

// Two bars of rock beat, four times, on the drum channel (channel 10).
Bytes drumLoop()
{
    MidiTrack t;
    t.tempo(100);
    // Channels count from 0 in the status byte, so 9 is channel 10.
    constexpr int kDrums = 9, kKick = 36, kSnare = 38, kHat = 42, kCrash = 49;
    const std::uint32_t eighth = kDivision / 2;
    t.note(0, kDivision, kDrums, kCrash, 90);
    for (std::uint32_t bar = 0; bar < 8; ++bar) {
        const std::uint32_t start = bar * 4 * kDivision;
        for (std::uint32_t i = 0; i < 8; ++i)
            t.note(start + i * eighth, eighth / 2, kDrums, kHat, i % 2 ? 60 : 85);
        t.note(start, eighth, kDrums, kKick, 110);
        t.note(start + 4 * eighth, eighth, kDrums, kKick, 100);
        if (bar % 2)
            t.note(start + 5 * eighth, eighth, kDrums, kKick, 90);
        t.note(start + 2 * eighth, eighth, kDrums, kSnare, 105);
        t.note(start + 6 * eighth, eighth, kDrums, kSnare, 105);
    }
    return midiFile(t);
}

// A little waltz in 3/4: melody over an oom-pah-pah accompaniment.
Bytes waltz()
{
    MidiTrack t;
    t.tempo(150);
    t.timeSignature(3);
    t.program(0, 73); // flute
    t.program(1, 0); // piano
    const int melody[] = { 67, 72, 76, 74, 72, 71, 72, 74, 69, 71, 72, 67 };
    const int roots[] = { 48, 48, 43, 48 };
    const int chords[][3] = { { 64, 67, 72 }, { 64, 67, 72 }, { 62, 65, 71 }, { 64, 67, 72 } };
    for (std::uint32_t beat = 0; beat < 12; ++beat)
        t.note(beat * kDivision, kDivision - 30, 0, melody[beat], beat % 3 ? 75 : 95);
    // The melody's 12 beats fill four bars; this note holds through the fifth, where the
    // accompaniment wraps round to its first chord.
    t.note(12 * kDivision, 3 * kDivision, 0, 72, 85);
    for (std::uint32_t bar = 0; bar < 5; ++bar) {
        const std::uint32_t start = bar * 3 * kDivision;
        const std::uint32_t b = bar % 4;
        t.note(start, kDivision - 40, 1, roots[b], 70);
        for (std::uint32_t beat = 1; beat < 3; ++beat)
            for (int key : chords[b])
                t.note(start + beat * kDivision, kDivision / 2, 1, key, 50);
    }
    return midiFile(t);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sonavo_make_demo <output folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code error;
    // Creates the output folder as well, being the parent, and is no error when both already
    // exist.
    fs::create_directories(out / "More Sounds", error);
    if (error) {
        std::fprintf(stderr, "sonavo_make_demo: cannot create %s: %s\n", out.c_str(),
            error.message().c_str());
        return 1;
    }
    // The sessions in tools/lookandlisten/Sessions.cpp pick rows by the start of some of these
    // names, so a rename has to be made there too.
    const struct {
        const char* name;
        Bytes (*make)();
    } files[] = {
        { "Morning Chord.wav", morningChord },
        { "Doorbell.wav", doorbell },
        { "Studio Master 24-bit.wav", studioMaster },
        { "Telephone (mu-law).wav", telephone },
        { "Ode to Joy.mid", odeToJoy },
        { "Drum Loop.mid", drumLoop },
        { "More Sounds/Wind Chime.wav", windChime },
        { "More Sounds/Waltz.mid", waltz },
    };
    bool ok = true;
    // save stands before ok in the condition, so one failed file doesn't stop the rest from being
    // written, yet still makes the exit status 1.
    for (const auto& f : files)
        ok = save(out / f.name, f.make()) && ok;
    return ok ? 0 : 1;
}
