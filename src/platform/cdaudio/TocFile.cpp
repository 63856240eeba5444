// cdrdao's .toc files: each TRACK a list of sound sources (a stretch of a file, or silence) with
// the place its index 1 starts at. An audio file is raw big-endian samples, or a WAV file's
// samples when it is one.

#include "ImageBuilder.h"

#include <algorithm>
#include <string_view>

namespace cdaudio {

namespace {

    // Levels counted with the outermost block; one more makes skipBlock fail.
    constexpr int kMaxBraceDepth = 16;

    // The kind keeps quoted text apart from bare words, so a brace inside quotes is not taken for
    // the end of a block.
    struct Token {
        enum Kind { Word, String, End } kind = End;
        std::string text;
    };

    // Splits the sheet into tokens on demand. It views the text without owning it, so the text
    // must outlive the lexer; tokens hold their own copies.
    class Lexer {
    public:
        explicit Lexer(std::string_view text)
            : m_text(text)
        {
        }

        // Past the end of the text it keeps returning End, so callers can read on without checking
        // first.
        Token next()
        {
            skipSpace();
            Token t;
            if (m_at >= m_text.size())
                return t;
            if (m_text[m_at] == '"') {
                t.kind = Token::String;
                // A backslash makes the next character literal, so \" does not end the string. A
                // string left open runs to the end of the text.
                for (++m_at; m_at < m_text.size() && m_text[m_at] != '"'; ++m_at) {
                    if (m_text[m_at] == '\\' && m_at + 1 < m_text.size())
                        ++m_at;
                    t.text += m_text[m_at];
                }
                // m_at must not pass the size, because skipSpace calls substr at m_at, which
                // throws beyond the end.
                m_at = std::min(m_at + 1, m_text.size()); // past the closing quote, if any
                return t;
            }
            t.kind = Token::Word;
            // Braces and commas are words of their own, even when nothing separates them from
            // their neighbours.
            if (isPunct(m_text[m_at])) {
                t.text = m_text[m_at++];
                return t;
            }
            // The first character has already been ruled out as a space, punctuation or quote, so
            // at least one is taken and the lexer moves on. A // inside a word stays part of it.
            while (m_at < m_text.size() && !isSpace(m_text[m_at]) && !isPunct(m_text[m_at])
                && m_text[m_at] != '"')
                t.text += m_text[m_at++];
            return t;
        }

        // Reads a token and puts the position back, so the next call to next() yields the same
        // one.
        Token peek()
        {
            const std::size_t at = m_at;
            Token t = next();
            m_at = at;
            return t;
        }

    private:
        static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
        static bool isPunct(char c) { return c == '{' || c == '}' || c == ','; }

        void skipSpace()
        {
            // Repeats because a comment may be followed by more space and further comments.
            for (;;) {
                while (m_at < m_text.size() && isSpace(m_text[m_at]))
                    ++m_at;
                if (m_text.substr(m_at, 2) != "//")
                    return;
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                    ++m_at;
            }
        }

        std::string_view m_text;
        std::size_t m_at = 0;
    };

    // "mm:ss:ff" in frames, or a plain count of frames (samples); -1 when it is neither.
    int64_t framesOf(const std::string& s)
    {
        int64_t part[3] = {};
        int parts = 0;
        std::size_t at = 0;
        while (parts < 3) {
            const std::size_t from = at;
            // Ten digits at most keep the sums far from overflow. An eleventh digit fails the test
            // for ':' below.
            while (at < s.size() && at - from < 10 && s[at] >= '0' && s[at] <= '9')
                part[parts] = part[parts] * 10 + (s[at++] - '0');
            if (at == from)
                return -1;
            ++parts;
            if (at == s.size())
                break;
            if (s[at++] != ':')
                return -1;
        }
        if (at != s.size())
            return -1;
        // A plain count is handed back unscaled, which lets readSource use this for byte offsets
        // too.
        if (parts == 1)
            return part[0];
        // Two parts such as "02:30" are refused as ambiguous.
        if (parts != 3 || part[0] > 999 || part[1] >= 60 || part[2] >= kSectorsPerSecond)
            return -1;
        // "00:02:00" is 150 sectors, or 88200 frames.
        return ((part[0] * 60 + part[1]) * kSectorsPerSecond + part[2]) * kFramesPerSector;
    }

    // Lets callers peek whether an optional time follows or the next keyword does.
    bool isTime(const Token& t) { return t.kind == Token::Word && framesOf(t.text) >= 0; }

    // File bytes per sector of a track mode; 0 for a mode cdrdao does not have.
    int sectorBytesOf(const std::string& mode)
    {
        struct Known {
            const char* name;
            int bytes;
        };
        static constexpr Known known[] = { { "AUDIO", 2352 }, { "MODE0", 2336 }, { "MODE1", 2048 },
            { "MODE1_RAW", 2352 }, { "MODE2", 2336 }, { "MODE2_FORM1", 2048 },
            { "MODE2_FORM2", 2324 }, { "MODE2_FORM_MIX", 2336 }, { "MODE2_RAW", 2352 } };
        for (const Known& k : known) {
            if (mode == k.name)
                return k.bytes;
        }
        // readTocFile refuses the track on 0, so readSource can divide by the sector size.
        return 0;
    }

    // Skips a { ... } block (CD-TEXT), the opening brace already read.
    bool skipBlock(Lexer& lexer)
    {
        // Starts at 1 for the brace the caller read. Quoted braces do not count, and text that
        // ends before the block closes is an error.
        int depth = 1;
        while (depth > 0) {
            const Token t = lexer.next();
            if (t.kind == Token::End)
                return false;
            if (t.kind == Token::Word && t.text == "{" && ++depth > kMaxBraceDepth)
                return false;
            if (t.kind == Token::Word && t.text == "}")
                --depth;
        }
        return true;
    }

    // What is known of the track being read. `first` is the builder's cursor at TRACK, and `start`
    // counts from there, not from the start of the disc.
    struct TrackState {
        bool open = false;
        bool audio = true;
        int sectorBytes = 0;
        int64_t first = 0; // frame the track starts at on the disc
        int64_t start = -1; // index 1, frames into the track; -1 until START or PREGAP
    };

    // Run at the next TRACK and at the end of the text. With no track open it succeeds, so the
    // first TRACK needs no special case.
    bool closeTrack(TrackState& t, ImageBuilder& builder)
    {
        if (!t.open)
            return true;
        t.open = false;
        // Padding comes before the cursor is compared and before the next track takes it as its
        // start.
        if (!builder.padToSector())
            return false;
        // Without START or PREGAP, index 1 is the track's beginning. Something must follow index
        // 1: a track with no sources, or with START at its very end, is refused.
        const int64_t index1 = t.first + (t.start < 0 ? 0 : t.start);
        return index1 < builder.cursor() && builder.addTrack(index1, t.audio);
    }

    // FILE, AUDIOFILE or DATAFILE, the keyword read: name [SWAP] [#offset] [start] [length].
    bool readSource(Lexer& lexer, bool dataFile, TrackState& track, ImageBuilder& builder)
    {
        const Token name = lexer.next();
        if (name.kind != Token::String)
            return false;
        bool swap = false;
        if (lexer.peek().text == "SWAP") {
            lexer.next();
            swap = true;
        }
        uint64_t offset = 0;
        // The offset is one word, as in "#44" for 44 bytes. A colon is refused because framesOf
        // would turn such a time into frames.
        if (const Token t = lexer.peek(); t.kind == Token::Word && t.text.starts_with('#')) {
            lexer.next();
            const int64_t bytes = framesOf(t.text.substr(1)); // a plain count: bytes
            if (bytes < 0 || t.text.find(':') != std::string::npos)
                return false;
            offset = uint64_t(bytes);
        }
        int64_t start = 0;
        // DATAFILE has no start, so a time after its name is the length.
        if (!dataFile) {
            const Token t = lexer.next();
            if (!isTime(t))
                return false;
            start = framesOf(t.text);
        }
        // -1 stands for no length given: the rest of the file is used.
        int64_t length = -1;
        if (isTime(lexer.peek()))
            length = framesOf(lexer.next().text);

        const int file = builder.openNamed(name.text);
        if (file < 0)
            return false;
        uint64_t dataOffset = 0;
        uint64_t dataBytes = builder.file(file).size();
        // Raw samples are big-endian unless SWAP is given. For a WAV the sense is turned round
        // below, as its samples are little-endian, so SWAP flips either kind.
        bool bigEndian = !swap;
        const WavData wav = wavDataOf(builder.file(file));
        std::string ending
            = name.text.substr(name.text.size() - std::min<std::size_t>(4, name.text.size()));
        for (char& c : ending)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const bool namedWav = ending == ".wav";
        // Content and name both count: WAV content under another name is read as WAV, and a .wav
        // name over other content is refused. Data tracks skip this.
        if (track.audio && (wav.kind != WavData::NotWav || namedWav)) {
            if (wav.kind != WavData::Ok)
                return false; // a WAV that holds no CD audio is refused, never played as noise
            dataOffset = wav.offset;
            dataBytes = wav.bytes;
            bigEndian = swap;
        }
        // Compared before subtracting, since dataBytes is unsigned and would wrap. For a WAV the
        // offset counts from its first sample, not from the start of the file.
        if (offset > dataBytes)
            return false;
        dataOffset += offset;
        dataBytes -= offset;
        if (!track.audio) {
            // Never played: only its length counts, in sectors of the track's mode.
            const uint64_t at = uint64_t(start / kFramesPerSector) * uint64_t(track.sectorBytes);
            if (at > dataBytes)
                return false;
            // A length of 00:02:00 is 150 sectors in any mode. Without one, 307200 bytes of MODE1
            // at 2048 each also make 150.
            const int64_t sectors = length >= 0
                ? length / kFramesPerSector
                : int64_t((dataBytes - at) / uint64_t(track.sectorBytes));
            // The cap keeps the product small, yet leaves an oversized count above the disc limit.
            return builder.addSilence(std::min(sectors, kMaxDiscSectors + 1) * kFramesPerSector);
        }
        // A frame is two 16-bit samples, so start 588 lies 2352 bytes in.
        const uint64_t at = uint64_t(start) * 4;
        if (at > dataBytes)
            return false;
        // Bytes left over after the last whole frame are dropped.
        if (length < 0)
            length = int64_t((dataBytes - at) / 4);
        return builder.addAudio(file, dataOffset + at, length, kAudioSectorBytes, bigEndian);
    }

} // namespace

bool readTocFile(const std::string& text, ImageBuilder& builder)
{
    Lexer lexer(text);
    TrackState track;
    for (;;) {
        // One keyword a turn, its arguments consumed by the branch that handles it. An unexpected
        // token ends the parse with false, with whatever was already added still in the builder.
        const Token t = lexer.next();
        if (t.kind == Token::End)
            break;
        if (t.kind != Token::Word)
            return false;
        const std::string& w = t.text;
        if (w == "CD_DA" || w == "CD_ROM" || w == "CD_ROM_XA" || w == "CD_I") {
            continue;
        } else if (w == "CATALOG" || w == "ISRC") {
            if (lexer.next().kind != Token::String)
                return false;
        } else if (w == "CD_TEXT") {
            if (lexer.next().text != "{" || !skipBlock(lexer))
                return false;
        } else if (w == "TRACK") {
            // The old track must be closed before the new state is made, because closing can move
            // the cursor that becomes `first`.
            if (!closeTrack(track, builder))
                return false;
            const std::string mode = lexer.next().text;
            track = TrackState { true, mode == "AUDIO", sectorBytesOf(mode), builder.cursor(), -1 };
            if (track.sectorBytes == 0)
                return false;
            if (const std::string sub = lexer.peek().text; sub == "RW" || sub == "RW_RAW")
                lexer.next();
        } else if (!track.open) {
            return false;
        } else if (w == "NO" || w == "COPY" || w == "PRE_EMPHASIS" || w == "TWO_CHANNEL_AUDIO"
            || w == "FOUR_CHANNEL_AUDIO") {
            continue;
        } else if (w == "SILENCE" || w == "ZERO") {
            if (w == "ZERO") {
                // Skips words up to the length. The end of the text is not a Word, so the loop
                // stops there and the length check fails.
                while (lexer.peek().kind == Token::Word && !isTime(lexer.peek())
                    && lexer.peek().text != "}")
                    lexer.next(); // its data and sub-channel modes
            }
            const Token length = lexer.next();
            if (!isTime(length) || !builder.addSilence(framesOf(length.text)))
                return false;
        } else if (w == "FILE" || w == "AUDIOFILE" || w == "DATAFILE") {
            if (!readSource(lexer, w == "DATAFILE", track, builder))
                return false;
        } else if (w == "START") {
            // Bare START puts index 1 where the sources so far end; with a time it lies that far
            // into the track, whatever has been added.
            track.start = builder.cursor() - track.first;
            if (isTime(lexer.peek()))
                track.start = framesOf(lexer.next().text);
        } else if (w == "PREGAP") {
            const Token length = lexer.next();
            // A pregap must be the first thing in its track, so its length is also the place of
            // index 1: 00:02:00 sets start to 88200.
            if (!isTime(length) || builder.cursor() != track.first
                || !builder.addSilence(framesOf(length.text)))
                return false;
            track.start = framesOf(length.text);
        } else if (w == "INDEX") {
            // Later indexes are checked for form and then dropped.
            if (!isTime(lexer.next()))
                return false;
        } else {
            return false; // FIFO sources among them: nothing is read from a pipe
        }
    }
    // No TRACK follows the last one, so it is closed here.
    return closeTrack(track, builder);
}

} // namespace cdaudio
