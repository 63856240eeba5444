// Cue sheets: FILE, TRACK, INDEX, PREGAP and POSTGAP lay the disc out; the other commands
// (titles, flags, comments) say nothing about where the sound is.

#include "ImageBuilder.h"

#include <cstdlib>
#include <string_view>

namespace cdaudio {

namespace {

    // Splits at spaces and tabs, but a word that opens with a quote runs to the next quote, blanks
    // included, and loses both marks: FILE "My Disc.bin" BINARY gives three words. A quote further
    // inside a word is an ordinary character. An empty pair of quotes gives an empty word, so
    // callers cannot take a word to be non-empty.
    std::vector<std::string> wordsOf(std::string_view line)
    {
        std::vector<std::string> words;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i == line.size())
                break;
            std::size_t end = i;
            if (line[i] == '"') {
                end = line.find('"', i + 1);
                // An unclosed quote takes the rest of the line; i then ends one past the line's
                // end, which the outer loop's test also stops at.
                if (end == std::string_view::npos)
                    end = line.size();
                words.emplace_back(line.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            while (end < line.size() && line[end] != ' ' && line[end] != '\t')
                ++end;
            words.emplace_back(line.substr(i, end - i));
            i = end;
        }
        return words;
    }

    std::string upper(std::string s)
    {
        for (char& c : s)
            c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return s;
    }

    // "mm:ss:ff" in sectors; -1 when it is not one.
    int64_t sectorsOf(const std::string& msf)
    {
        int64_t part[3] = {};
        std::size_t at = 0;
        for (int k = 0; k < 3; ++k) {
            const std::size_t from = at;
            // Four digits at most keep the sum far from overflow. A fifth digit is left where the
            // colon or the end of the text must be, so the time is refused.
            while (at < msf.size() && at - from < 4 && msf[at] >= '0' && msf[at] <= '9')
                part[k] = part[k] * 10 + (msf[at++] - '0');
            if (at == from || (k < 2 && (at >= msf.size() || msf[at++] != ':')))
                return -1;
        }
        if (at != msf.size() || part[1] >= 60 || part[2] >= kSectorsPerSecond)
            return -1;
        // For example 02:03:04 is (2 * 60 + 3) * 75 + 4 = 9229 sectors.
        return (part[0] * 60 + part[1]) * kSectorsPerSecond + part[2];
    }

    // Bytes per sector in the file for a track's type, with whether it is sound; 0 when unknown.
    int sectorBytesOf(const std::string& type, bool& audio)
    {
        // Set before the lookup, so it is written even for a type that then gives 0. Names match
        // in upper case only; the caller converts.
        audio = type == "AUDIO" || type == "CDG";
        struct Known {
            const char* name;
            int bytes;
        };
        static constexpr Known known[]
            = { { "AUDIO", 2352 }, { "CDG", 2448 }, { "MODE1/2048", 2048 }, { "MODE1/2352", 2352 },
                  { "MODE2/2048", 2048 }, { "MODE2/2324", 2324 }, { "MODE2/2336", 2336 },
                  { "MODE2/2352", 2352 }, { "CDI/2336", 2336 }, { "CDI/2352", 2352 } };
        for (const Known& k : known) {
            if (type == k.name)
                return k.bytes;
        }
        return 0;
    }

    struct CueTrack {
        int sectorBytes = 0;
        bool audio = true;
        // -1 means the sheet gave no such index. Index 0 may stay so; layOut refuses a track
        // without index 1.
        int64_t index0 = -1; // sectors from the start of its file
        int64_t index1 = -1;
        int64_t pregap = 0; // sectors of silence not in the file
        int64_t postgap = 0;
    };

    struct CueFile {
        int file = -1;
        uint64_t offset = 0; // where its sectors start (a WAV's data chunk)
        // Length of the sectors alone: for a WAV it leaves out the headers and anything after the
        // data chunk.
        uint64_t bytes = 0;
        bool bigEndian = false;
        std::vector<CueTrack> tracks;
    };

    // Lays out one file's tracks: each from its first index to the next track's.
    bool layOut(const CueFile& f, ImageBuilder& builder)
    {
        // This pair moves together to the first sector of each track in turn. Both are needed
        // because sector numbers turn into bytes only by way of the sector sizes passed on the
        // way.
        uint64_t at = 0; // bytes into the file's sectors
        int64_t atSector = 0; // the same place in the sheet's sector count
        for (std::size_t i = 0; i < f.tracks.size(); ++i) {
            const CueTrack& t = f.tracks[i];
            // A track's stretch begins at index 0 when it has one, so the lead-in stored in the
            // file is kept. Indexes may not run backwards, which also keeps the unsigned
            // subtraction below from wrapping.
            const int64_t first = t.index0 >= 0 ? t.index0 : t.index1;
            if (t.index1 < 0 || first > t.index1 || first < atSector)
                return false;
            // Bytes per sector may change from track to track: walk the sectors in between.
            const CueTrack& before = i > 0 ? f.tracks[i - 1] : t;
            // Sectors ahead of the first track's first index are skipped at that track's own size
            // and never reach the disc; later steps use the size of the track being left.
            at += uint64_t(first - atSector) * uint64_t(before.sectorBytes);
            atSector = first;
            if (at > f.bytes)
                return false;
            int64_t sectors = 0;
            if (i + 1 < f.tracks.size()) {
                const CueTrack& next = f.tracks[i + 1];
                // A next track with no index at all makes this negative, which the check below
                // refuses.
                sectors = (next.index0 >= 0 ? next.index0 : next.index1) - first;
            } else {
                const uint64_t left = f.bytes - at;
                // The last track takes what is left of the file, rounded up: 5000 bytes at 2352 a
                // sector make 3 sectors.
                sectors = int64_t((left + uint64_t(t.sectorBytes) - 1) / uint64_t(t.sectorBytes));
            }
            // At least one sector must follow index 1, or the track would have nothing to play.
            if (sectors <= t.index1 - first || sectors > kMaxDiscSectors)
                return false;
            if (!builder.addSilence(t.pregap * kFramesPerSector))
                return false;
            // Must come before the sound is added, while the cursor still stands at the track's
            // first sector. With index 0 at 1000 and index 1 at 1150, the track starts 150 sectors
            // past the cursor.
            if (!builder.addTrack(
                    builder.cursor() + (t.index1 - first) * kFramesPerSector, t.audio))
                return false;
            const int64_t frames = sectors * kFramesPerSector;
            if (t.audio) {
                // A last sector cut short in the file plays what there is, then silence.
                const uint64_t whole = std::min<uint64_t>(
                    uint64_t(sectors), (f.bytes - at) / uint64_t(t.sectorBytes));
                // Counted in frames of 4 bytes and held to one sector's sound, so that sub-channel
                // bytes are never played: 2400 bytes left of a 2448-byte sector give 588 frames,
                // not 600.
                const int64_t tail = int64_t(std::min<uint64_t>(
                    (f.bytes - at - whole * uint64_t(t.sectorBytes)) / 4, kFramesPerSector));
                // The tail counts only when the file ran out; otherwise the bytes after the whole
                // sectors belong to the next track. The 5000 bytes above give 2 * 588 + 74 = 1250
                // frames from the file and 514 of silence.
                const int64_t inFile
                    = int64_t(whole) * kFramesPerSector + (int64_t(whole) < sectors ? tail : 0);
                if (!builder.addAudio(f.file, f.offset + at, inFile, t.sectorBytes, f.bigEndian)
                    || !builder.addSilence(frames - inFile))
                    return false;
            } else if (!builder.addSilence(frames)) {
                // A data track still takes up its full length, so the tracks after it keep their
                // places on the disc.
                return false;
            }
            if (!builder.addSilence(t.postgap * kFramesPerSector))
                return false;
        }
        return true;
    }

    // The .bin beside the sheet with the sheet's own name, whatever the case of either
    // extension: where a sheet whose FILE line names another place keeps its sound.
    std::string sameNameBin(const std::string& sheet)
    {
        // Gives a bare name, since openNamed adds the sheet's folder and settles the case:
        // /music/Album.CUE gives Album.bin. A name without a dot just gains the extension.
        const auto slash = sheet.rfind('/');
        std::string leaf = sheet.substr(slash == std::string::npos ? 0 : slash + 1);
        return leaf.substr(0, leaf.rfind('.')) + ".bin";
    }

} // namespace

bool readCueSheet(const std::string& text, ImageBuilder& builder)
{
    std::vector<CueFile> files;
    std::size_t from = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // a UTF-8 mark
    while (from < text.size()) {
        // Either character ends a line, so a CR LF pair yields an empty line in between, which is
        // skipped.
        std::size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos)
            end = text.size();
        const std::vector<std::string> w = wordsOf(std::string_view(text).substr(from, end - from));
        from = end + 1;
        if (w.empty())
            continue;
        const std::string command = upper(w[0]);
        // Looked up afresh for every line, because adding a file or track can move the vectors'
        // elements. Only the newest file counts: after a FILE line there is no current track until
        // the next TRACK.
        CueTrack* track
            = files.empty() || files.back().tracks.empty() ? nullptr : &files.back().tracks.back();
        if (command == "FILE") {
            if (w.size() < 3)
                return false;
            const std::string type = upper(w.back());
            if (type != "BINARY" && type != "MOTOROLA" && type != "WAVE")
                return false;
            CueFile f;
            f.file = builder.openNamed(w[1]);
            // Only a name that was not found gets the second try; a file that is there but
            // unusable refuses the sheet. If the second try fails too, missing() still holds the
            // name from the sheet, as openNamed keeps the first.
            if (f.file < 0 && !builder.missing().empty()) {
                f.file = builder.openNamed(sameNameBin(builder.imagePath()));
                if (f.file >= 0)
                    builder.forgetMissing();
                else
                    return false;
            }
            if (f.file < 0)
                return false;
            f.bytes = builder.file(f.file).size();
            f.bigEndian = type == "MOTOROLA";
            const WavData wav = wavDataOf(builder.file(f.file));
            // A file with a WAV header is read as one even when the sheet calls it BINARY, or its
            // header would play as sound. WAV samples are little-endian, whatever the sheet's type
            // says.
            if (type == "WAVE" || wav.kind != WavData::NotWav) {
                if (wav.kind != WavData::Ok)
                    return false;
                f.offset = wav.offset;
                f.bytes = wav.bytes;
                f.bigEndian = false;
            }
            files.push_back(f);
        } else if (command == "TRACK") {
            if (files.empty() || w.size() < 3)
                return false;
            CueTrack t;
            t.sectorBytes = sectorBytesOf(upper(w[2]), t.audio);
            // The number is only checked for range; tracks are numbered by their order in the
            // sheet. Text that is no number reads as 0 and is refused.
            const long number = std::strtol(w[1].c_str(), nullptr, 10);
            if (t.sectorBytes == 0 || number < 1 || number > kMaxTracks)
                return false;
            files.back().tracks.push_back(t);
        } else if (command == "INDEX") {
            if (!track || w.size() < 3)
                return false;
            const long number = std::strtol(w[1].c_str(), nullptr, 10);
            const int64_t at = sectorsOf(w[2]);
            if (at < 0 || number < 0 || number > 99)
                return false;
            // Indexes 2 to 99 must be well formed but are then dropped, as they do not move a
            // track's start. A repeated index replaces the earlier one.
            if (number == 0)
                track->index0 = at;
            else if (number == 1)
                track->index1 = at;
        } else if (command == "PREGAP" || command == "POSTGAP") {
            const int64_t length = w.size() >= 2 ? sectorsOf(w[1]) : -1;
            if (!track || length < 0)
                return false;
            (command == "PREGAP" ? track->pregap : track->postgap) = length;
        }
    }
    // Laid out only after the whole sheet is read, since a track's end comes from the track after
    // it. A sheet without tracks passes here, and finish() refuses it.
    for (const CueFile& f : files) {
        if (!layOut(f, builder))
            return false;
    }
    return true;
}

} // namespace cdaudio
