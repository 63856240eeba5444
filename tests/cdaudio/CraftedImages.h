/*
 * Builds a table of small file sets in memory and puts one of them on disk at a time. cases()
 * joins zero padding, sheet text and the byte and tone helpers of DiscImage.h into images; nothing
 * is written until write() gets a case and a directory, and it returns the path to open. Sheets
 * name the files beside them without a folder, so a case's files must share one directory. Cases
 * reuse disc.raw as a regular file, a FIFO and a folder, so each case needs an empty directory of
 * its own.
 */
#pragma once
// Disc images made to break an image reader: each must be refused with the cannot-read message,
// without a crash, a hang or a file left behind. The table test writes them; the image fuzz
// target starts from them.

#include "DiscImage.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace crafted {

struct File {
    enum Kind { Regular, Fifo, Folder } kind = Regular;
    std::string name;
    // Used for Regular only; a FIFO or a folder is made without contents.
    std::string bytes;
};

struct Case {
    const char* what;
    std::vector<File> files; // files[0] is the image to open
};

// A valid little disc to stand beside a broken sheet: two sectors of a tone.
inline std::string twoSectors()
{
    std::string bytes;
    // Left then negated right, low byte first: four bytes a frame. The Nero case relies on the
    // total being 2 * 2352 bytes, where it says its chunk chain starts.
    for (int i = 0; i < 2 * discimage::kFrames; ++i) {
        discimage::putSample(bytes, discimage::sampleOf(1, i), false);
        discimage::putSample(bytes, int16_t(-discimage::sampleOf(1, i)), false);
    }
    return bytes;
}

inline std::string be(uint64_t v, int bytes)
{
    std::string out;
    // Keeps the low `bytes` bytes of v, highest first: be(64, 8) is seven zero bytes, then 0x40.
    discimage::putBigEndian(out, v, bytes);
    return out;
}

inline std::string bytes(std::initializer_list<uint8_t> list)
{
    return std::string(list.begin(), list.end());
}

inline std::vector<Case> cases()
{
    // Puts what follows at offset 64, so a footer holding 64 points at the DAOX chunk in the first
    // case and at itself in the v1 case.
    const std::string zeros64(64, '\0');
    const std::string audioToc = "CD_DA\nTRACK AUDIO\nFILE \"disc.raw\" 0\n";
    const std::string monoWav = [] {
        std::string h = discimage::wavHeader(8);
        // Low byte of the channel count: 12 bytes of RIFF head, 8 of chunk name and size and 2 of
        // format come before it. The other fields still describe stereo.
        h[22] = 1; // one channel
        return h + std::string(8, '\x11');
    }();
    return {
        { "a Nero chunk longer than the file",
            { { File::Regular, "disc.nrg",
                zeros64 + "DAOX" + be(0x7FFFFFFF, 4) + std::string(16, '\0') + "END!" + be(0, 4)
                    + "NER5" + be(64, 8) } } },
        { "a Nero footer pointing past the end",
            { { File::Regular, "disc.nrg", zeros64 + "NER5" + be(1u << 30, 8) } } },
        { "a Nero v1 footer pointing at itself",
            { { File::Regular, "disc.nrg", zeros64 + "NERO" + be(64, 4) } } },
        { "Nero tracks past the chunk chain",
            { { File::Regular, "disc.nrg",
                twoSectors() + discimage::neroChunks({ { 200 } }, 2 * 2352) } } },
        { "a cue sheet that looks like a Nero footer",
            { { File::Regular, "disc.cue", "NER5" + bytes({ 0xBA, 0x20, 0x73 }) },
                { File::Regular, "disc.bin", twoSectors() } } },
        { "a toc track without a mode",
            { { File::Regular, "disc.toc", "TRACK\nFILE \"disc.raw\" 0\n" },
                { File::Regular, "disc.raw", twoSectors() } } },
        { "a toc naming a FIFO",
            { { File::Regular, "disc.toc", audioToc }, { File::Fifo, "disc.raw", "" } } },
        { "a toc naming a folder",
            { { File::Regular, "disc.toc", audioToc }, { File::Folder, "disc.raw", "" } } },
        { "a toc naming a device",
            { { File::Regular, "disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"/dev/zero\" 0 1:0:0\n" } } },
        { "a toc naming a FIFO for a pipe source",
            { { File::Regular, "disc.toc", "CD_DA\nTRACK AUDIO\nFIFO \"disc.raw\" 1:0:0\n" },
                { File::Fifo, "disc.raw", "" } } },
        { "a cue sheet whose sound is a FIFO",
            { { File::Regular, "disc.cue",
                  "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n" },
                { File::Fifo, "disc.bin", "" } } },
        { "a toc whose file name is never closed",
            { { File::Regular, "disc.toc", "CD_DA\nTRACK AUDIO\nAUDIOFILE \"mono.wav" } } },
        { "a toc naming a WAV that is not CD audio",
            { { File::Regular, "disc.toc", "CD_DA\nTRACK AUDIO\nAUDIOFILE \"mono.wav\" 0\n" },
                { File::Regular, "mono.wav", monoWav } } },
        { "a toc track past the end of its file",
            { { File::Regular, "disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.raw\" 0 70:0:0\n" },
                { File::Regular, "disc.raw", twoSectors() } } },
        { "a toc longer than any disc",
            { { File::Regular, "disc.toc",
                "CD_DA\nTRACK AUDIO\nSILENCE 999:0:0\nSILENCE 999:0:0\n" } } },
        { "a cue sheet whose index goes back",
            { { File::Regular, "disc.cue",
                  "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:01\nTRACK 02 AUDIO\n"
                  "INDEX 01 00:00:00\n" },
                { File::Regular, "disc.bin", twoSectors() } } },
        { "a cue sheet with a track past its file",
            { { File::Regular, "disc.cue",
                  "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 10:00:00\n" },
                { File::Regular, "disc.bin", twoSectors() } } },
        { "a toc of a hundred tracks",
            { { File::Regular, "disc.toc",
                [] {
                    std::string s = "CD_DA\n";
                    // One track more than the 99 a CD can hold.
                    for (int t = 1; t <= 100; ++t)
                        s += "TRACK AUDIO\nSILENCE 588\n";
                    return s;
                }() } } },
    };
}

// Writes the case's files into `dir`; the path of the image to open.
inline std::string write(const std::string& dir, const Case& c)
{
    // A FIFO is only created, since opening it to write would block until a reader came. A regular
    // file is complete before the next step, as its temporary stream closes at the end of the
    // statement.
    for (const File& f : c.files) {
        const std::string path = dir + "/" + f.name;
        if (f.kind == File::Fifo)
            ::mkfifo(path.c_str(), 0600);
        else if (f.kind == File::Folder)
            ::mkdir(path.c_str(), 0700);
        else
            std::ofstream(path, std::ios::binary) << f.bytes;
    }
    // Needs at least one file in the case: front() of an empty vector is undefined.
    return dir + "/" + c.files.front().name;
}

} // namespace crafted
