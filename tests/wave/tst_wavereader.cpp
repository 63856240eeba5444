// loadWaveFile over generated files: result codes, what it found out about the file, the
// loading box's progress, and files that are truncated, lying or too large.
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include "wave/SoundOutput.h"
#include "wave/WaveReader.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The tests read optional lengths through value_or(kUntouched), the file size as well as the sound
// length. Being negative, it keeps an empty optional apart from a real length of 0, which the
// empty file has.
constexpr int32_t kUntouched = -7; // no data chunk was met
// The table test takes headerRate != kNoFormat to mean that a format was found, so a row with a
// format must state a non-zero rate. A format whose rate is 0 cannot be a row; the buffer failure
// test has one.
constexpr uint32_t kNoFormat = 0; // no format chunk was read

// A frame is two 16-bit samples, 4 bytes: 16 frames give the 64 bytes many rows expect as sound
// length, 10 frames give 40.
Bytes stereo16(int frames) { return sine16(frames, 2, 44100, 441); }

// One row of the results table. The result also decides two checks that have no field of their
// own: CannotOpen means no file size was found, and Ok alone means the output holds a sound
// afterwards.
struct Case {
    const char* name;
    Bytes file; // written as the case's file unless `special` says otherwise
    LoadResult result;
    int32_t soundLength; // kUntouched: not found
    uint32_t headerRate; // kNoFormat: no format found
    uint16_t headerBits = 0; // checked when a format was found
    const char* special = nullptr; // "missing", "dir", "fifo"
};

std::vector<Case> cases()
{
    const Bytes fmt16 = fmtChunk(1, 2, 44100, 16);
    const Bytes data64 = chunk("data", stereo16(16));
    Bytes list3 = chunk("LIST", { 'a', 'b', 'c' }); // odd: one pad byte follows
    // A format payload is 16 bytes with the bits per sample in the last two, so cutting it to 14
    // removes just that field. The 20-byte record then takes 'd' (0x64) and 'a' (0x61) from the
    // next tag, which read as 0x6164 in little-endian order.
    Bytes shortPayload = fmtPayload(1, 1, 8000, 16);
    shortPayload.resize(14);
    const Bytes shortFmt = chunk("fmt ", shortPayload);
    // After the 12-byte RIFF header and the 8-byte chunk header, 6 bytes remain: format tag,
    // channels and the low half of the rate. 0x00ABCDEF is stored as EF CD AB 00, so EF CD
    // survives and the row expects 0xCDEF, with the fields beyond the end reading 0.
    Bytes cutFmt = riff({ fmtChunk(1, 2, 0x00ABCDEF, 16) });
    cutFmt.resize(12 + 8 + 6); // the file ends inside the rate field
    // 12 bytes of RIFF header and 12 of LIST chunk (8 + 4) come first, then 5 of the 8 header
    // bytes. The tag "fmt " is complete but its size is not, and the row expects no format.
    Bytes cutHeader = riff({ chunk("LIST", Bytes(4, 1)), fmt16 });
    cutHeader.resize(12 + 12 + 5); // only part of the format chunk's header
    // The three bytes are added after riff() has written its size, so they lie outside the stated
    // RIFF size as well as being too short for a chunk header.
    Bytes afterData = riff({ fmt16, data64 });
    afterData.insert(afterData.end(), { 'L', 'I', 'S' }); // a partial header after the data

    // Unsupported rows still state length and format, because the walk reports what it met even
    // when no sound is made. A RIFF size of 4 + 24 covers the form type and the format chunk (8 +
    // 16), so it stops right before the data. In the wrapping row, 0xFFFFFFF9 plus the 8 header
    // bytes is 1 in 32 bits; the walk must not carry on from such a sum, so neither later chunk
    // may be found.
    return {
        { "missing", {}, LoadResult::CannotOpen, kUntouched, kNoFormat, 0, "missing" },
        { "directory", {}, LoadResult::CannotOpen, kUntouched, kNoFormat, 0, "dir" },
        { "fifo", {}, LoadResult::CannotOpen, kUntouched, kNoFormat, 0, "fifo" },
        { "empty", {}, LoadResult::ReadFailed, kUntouched, kNoFormat },
        { "shorter than 12 bytes", { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V' },
            LoadResult::Corrupt, kUntouched, kNoFormat },
        { "big-endian RIFX",
            [&] {
                Bytes b = riff({ fmt16, data64 });
                b[3] = 'X';
                return b;
            }(),
            LoadResult::Corrupt, kUntouched, kNoFormat },
        { "AVI form", riff({ fmt16, data64 }, -1, "AVI "), LoadResult::Corrupt, kUntouched,
            kNoFormat },
        { "16-bit stereo", riff({ fmt16, data64 }), LoadResult::Ok, 64, 44100, 16 },
        { "8-bit mono", pcmFile(1, 11025, 8, sine8(33, 11025, 441)), LoadResult::Ok, 33, 11025, 8 },
        { "data before fmt only", riff({ data64, fmt16 }), LoadResult::Corrupt, kUntouched, 44100,
            16 },
        { "data before fmt, then data", riff({ chunk("data", Bytes(8, 1)), fmt16, data64 }),
            LoadResult::Ok, 64, 44100, 16 },
        { "two fmt: the first counts",
            riff({ fmtChunk(1, 2, 22050, 16), fmtChunk(1, 1, 8000, 8), data64 }), LoadResult::Ok,
            64, 22050, 16 },
        { "two data: the first counts", riff({ fmt16, data64, chunk("data", stereo16(100)) }),
            LoadResult::Ok, 64, 44100, 16 },
        { "odd chunk and pad byte", riff({ list3, fmt16, data64 }), LoadResult::Ok, 64, 44100, 16 },
        { "tags differ in case", riff({ chunk("FMT ", fmtPayload(1, 2, 44100, 16)), data64 }),
            LoadResult::Corrupt, kUntouched, kNoFormat },
        { "data tag in other case", riff({ fmt16, chunk("Data", stereo16(16)) }),
            LoadResult::Corrupt, kUntouched, 44100, 16 },
        { "24-bit PCM", riff({ fmtChunk(1, 2, 48000, 24), chunk("data", Bytes(60, 1)) }),
            LoadResult::Unsupported, 60, 48000, 24 },
        { "format tag 2", riff({ fmtChunk(2, 1, 22050, 4), chunk("data", Bytes(50, 1)) }),
            LoadResult::Unsupported, 50, 22050, 4 },
        // Its 20 bytes run into the data chunk's tag: the bits read "da".
        { "format chunk of 14 bytes", riff({ shortFmt, chunk("data", Bytes(16, 1)) }),
            LoadResult::Unsupported, 16, 8000, 0x6164 },
        { "RIFF size ends before the data", riff({ fmt16, data64 }, 4 + 24), LoadResult::Corrupt,
            kUntouched, 44100, 16 },
        { "RIFF size ends before everything", riff({ fmt16, data64 }, 4), LoadResult::Corrupt,
            kUntouched, kNoFormat },
        { "RIFF size larger than the file", riff({ fmt16, data64 }, 100000), LoadResult::Ok, 64,
            44100, 16 },
        { "streamed: RIFF size 0", riff({ fmt16, data64 }, 0), LoadResult::Ok, 64, 44100, 16 },
        { "streamed: sizes 0xFFFFFFFF",
            riff({ fmt16, chunk("data", stereo16(16), 0xFFFFFFFF) }, 0xFFFFFFFF), LoadResult::Ok,
            64, 44100, 16 },
        { "interrupted: data shorter than stated",
            riff({ fmt16, chunk("data", stereo16(10), 100000) }), LoadResult::Ok, 40, 44100, 16 },
        { "interrupted mid-frame: whole frames only",
            [&] {
                Bytes b = riff({ fmt16, chunk("data", stereo16(10), 100000) });
                // The 40 bytes of ten frames become 43. The stated 100000 is cut to what the file
                // has and then down to whole 4-byte frames, so 40 is expected.
                b.resize(b.size() + 3, 7);
                return b;
            }(),
            LoadResult::Ok, 40, 44100, 16 },
        { "unsupported and cut short",
            riff({ fmtChunk(2, 1, 22050, 4), chunk("data", Bytes(10, 1), 5000) }),
            LoadResult::Unsupported, 10, 22050, 4 },
        { "format chunk cut by the end", cutFmt, LoadResult::Corrupt, kUntouched, 0xCDEF, 0 },
        { "chunk header cut by the end", cutHeader, LoadResult::Corrupt, kUntouched, kNoFormat },
        { "partial header after the data", afterData, LoadResult::Ok, 64, 44100, 16 },
        { "chunk size that wraps", riff({ chunk("LIST", Bytes(4, 0), 0xFFFFFFF9), fmt16, data64 }),
            LoadResult::Corrupt, kUntouched, kNoFormat },
    };
}

// The members live for one test, so a test that loads several files carries the held sound and the
// findings from one load to the next unless it calls reset() or clears one of them itself.
class WaveReader : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    SoundOutput output { false };
    WaveLoad found;

    // Both have to go: a sound left in the output would make hasSoundBuffer() true after a failed
    // load, and old findings could pass for those of the next file.
    void reset()
    {
        found = {};
        output.dropSoundBuffer();
    }
    // Does not clear `found` or the output first, so that tests can load over a held sound.
    // Exceptions from loadWaveFile pass through to the caller.
    LoadResult load(const fs::path& path, const LoadProgress& progress = {})
    {
        return loadWaveFile(path.string(), output, found, progress);
    }
};

TEST_F(WaveReader, ResultsAndFindingsTable)
{
    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        reset();
        // Each row gets a path of its own, since a directory or fifo made for one row would be in
        // the way of the next row's file.
        const fs::path path = dir / ("case" + std::to_string(n++) + ".wav");
        // Most rows leave `special` null, and a std::string must not be built from a null pointer.
        const std::string special = c.special ? c.special : "";
        // "missing" creates nothing at all. The fifo has no writer, so a plain blocking open for
        // reading would hang the test instead of giving CannotOpen.
        if (special == "dir")
            fs::create_directory(path);
        else if (special == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else if (special != "missing")
            writeFile(path, c.file);

        EXPECT_EQ(load(path), c.result);
        // Any file that could be opened must report its size, even when reading it failed: the
        // empty file gives ReadFailed with size 0, not kUntouched.
        const int32_t size
            = c.result == LoadResult::CannotOpen ? kUntouched : int32_t(c.file.size());
        EXPECT_EQ(found.fileSize.value_or(kUntouched), size);
        EXPECT_EQ(found.soundLength.value_or(kUntouched), c.soundLength);
        // An ASSERT leaves the whole test, so the rows after a mismatch are not run. Past it, an
        // empty format agrees with the row and the field checks are skipped.
        ASSERT_EQ(found.format.has_value(), c.headerRate != kNoFormat);
        if (found.format) {
            EXPECT_EQ(found.format->nSamplesPerSec, c.headerRate);
            EXPECT_EQ(found.format->wBitsPerSample, c.headerBits);
        }
        EXPECT_EQ(output.hasSoundBuffer(), c.result == LoadResult::Ok);
    }
}

// The trailing two of the 20 bytes come from whatever follows a 16-byte format chunk.
TEST_F(WaveReader, FormatRecordTakesTwentyBytesFromTheChunk)
{
    reset();
    const fs::path path = dir / "twenty.wav";
    writeFile(path, riff({ fmtChunk(1, 2, 44100, 16), chunk("data", stereo16(4)) }));
    ASSERT_EQ(load(path), LoadResult::Ok);
    ASSERT_TRUE(found.format);
    const WaveFormatRecord& h = *found.format;
    EXPECT_EQ(h.wFormatTag, 1);
    EXPECT_EQ(h.nChannels, 2);
    // 44100 frames of 4 bytes each (2 channels of 2 bytes) make 176400 bytes per second.
    EXPECT_EQ(h.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(h.nBlockAlign, 4);
    // The chunk's own 16 bytes end before cbSize, so the following tag "data" fills the rest: 'd'
    // and 'a' as a little-endian number here, 't' and 'a' in the trailing bytes.
    EXPECT_EQ(h.cbSize, 'd' | ('a' << 8));
    EXPECT_EQ(h.trailing[0], 't');
    EXPECT_EQ(h.trailing[1], 'a');
}

TEST_F(WaveReader, UnsupportedKeepsTheHeldSound)
{
    reset();
    const fs::path good = dir / "good.wav";
    const fs::path adpcm = dir / "adpcm.wav";
    writeFile(good, pcmFile(2, 44100, 16, stereo16(100)));
    writeFile(adpcm, riff({ fmtChunk(2, 1, 22050, 4), chunk("data", Bytes(10, 1)) }));
    ASSERT_EQ(load(good), LoadResult::Ok);
    // No reset() between the two loads: the buffer checked next can only be the one from good.wav,
    // as an unsupported file yields none.
    EXPECT_EQ(load(adpcm), LoadResult::Unsupported);
    EXPECT_TRUE(output.hasSoundBuffer());
}

// Sparse files: nothing is read, the size alone decides.
TEST_F(WaveReader, FilesFromTwoGibibytesAreRefused)
{
    // 0x80000000 is one more than an int32_t can hold. 0x100000064 is 4 GiB + 100, which cut to 32
    // bits would look like a harmless 100 bytes, so the size has to be compared before it is
    // narrowed.
    for (const uint64_t size : { uint64_t(0x80000000), uint64_t(0x100000064) }) {
        reset();
        const fs::path path = dir / "huge.wav";
        writeFile(path, pcmFile(2, 44100, 16, stereo16(16)));
        // Extends the small valid WAV without writing data, so its headers are in order and a
        // refusal can come from the size alone.
        ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
        EXPECT_EQ(load(path), LoadResult::ReadFailed) << size;
        EXPECT_FALSE(output.hasSoundBuffer());
        fs::remove(path);
    }
}

// What a load told its progress display, in order: "show <last>", "advance <pos>", "hide".
struct ProgressLog {
    std::vector<std::string> calls;
    // The handlers hold a pointer to this log, so it must stay in place until the load has
    // returned.
    LoadProgress progress()
    {
        return { .show = [this](int32_t last) { calls.push_back("show " + std::to_string(last)); },
            .advance
            = [this](int32_t position) { calls.push_back("advance " + std::to_string(position)); },
            .hide = [this] { calls.push_back("hide"); } };
    }
    long count(const std::string& prefix) const
    {
        // rfind with start 0 can match only at the beginning, which makes this a prefix test:
        // "show" counts "show 524287" whatever the number.
        return std::count_if(calls.begin(), calls.end(),
            [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }
};

TEST_F(WaveReader, ProgressFromHalfAMebibyteAndHiddenAfterwards)
{
    struct SizeCase {
        uint32_t size;
        bool wav;
        LoadResult result;
        bool shown;
    };
    // 524288 is half a mebibyte, the first size that shows progress; one byte less must not.
    const SizeCase sizes[] = {
        { 524287, true, LoadResult::Ok, false },
        { 524288, true, LoadResult::Ok, true },
        { 524288, false, LoadResult::Corrupt, true }, // shown before the tags are looked at
        { 600000, true, LoadResult::Ok, true },
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.size);
        reset();
        // 8-bit mono whose data fills the file up to `size` (header 44 bytes).
        const uint32_t dataBytes = c.size - 44;
        Bytes samples(dataBytes, 0x11);
        Bytes file = riff({ fmtChunk(1, 1, 44100, 8), chunk("data", samples) });
        file.resize(c.size); // an odd size ends without its pad byte
        // Byte 8 begins the form type "WAVE", so the file is refused although its size is large
        // enough to show progress.
        if (!c.wav)
            file[8] = 'X';
        ASSERT_EQ(file.size(), c.size);
        const fs::path path = dir / "big.wav";
        writeFile(path, file);
        ProgressLog log;
        EXPECT_EQ(load(path, log.progress()), c.result);
        ASSERT_FALSE(log.calls.empty());
        EXPECT_EQ(log.calls.back(), "hide");
        EXPECT_EQ(log.count("hide"), 1);
        if (!c.shown) {
            // "hide" is sent even when nothing was shown, and it is then the sole call.
            EXPECT_EQ(log.calls.size(), 1u);
            continue;
        }
        // show gets the last position, size - 1, while the final advance gives the size itself:
        // for 524288, "show 524287" and later "advance 524288".
        EXPECT_EQ(log.calls.front(), "show " + std::to_string(c.size - 1));
        EXPECT_EQ(log.count("show"), 1);
        // A WAV copy ends at the file's end, which fills the gauge.
        if (c.wav)
            EXPECT_EQ(log.calls[log.calls.size() - 2], "advance " + std::to_string(c.size));
        else
            EXPECT_EQ(log.count("advance"), 0);
    }
}

// A sound the output cannot hold fails with its message; the progress ends all the same.
TEST_F(WaveReader, BufferFailurePassesThroughAfterCleanUp)
{
    struct FailCase {
        const char* name;
        Bytes file;
    };
    // 600000 bytes are past the half mebibyte, so in this case the exception has to end a progress
    // that is already shown.
    Bytes big = riff({ fmtChunk(1, 0, 44100, 16), chunk("data", Bytes(600000, 1)) });
    const FailCase fails[] = {
        { "no data", riff({ fmtChunk(1, 2, 44100, 16), chunk("data", {}) }) },
        { "less than one frame", riff({ fmtChunk(1, 2, 44100, 16), chunk("data", { 1, 2 }) }) },
        { "rate 0", riff({ fmtChunk(1, 2, 0, 16), chunk("data", stereo16(4)) }) },
        { "large, no channels", big },
    };
    for (const FailCase& c : fails) {
        SCOPED_TRACE(c.name);
        reset();
        const fs::path ok = dir / "ok.wav";
        // A sound is held before the failing load, so the check for no buffer at the end proves
        // that the failure dropped it, unlike an unsupported file.
        writeFile(ok, pcmFile(2, 44100, 16, stereo16(10)));
        ASSERT_EQ(load(ok), LoadResult::Ok);
        const fs::path path = dir / "fail.wav";
        writeFile(path, c.file);
        ProgressLog log;
        // Clears the findings alone: those checked below must come from the failing load, while
        // the held sound stays in the output.
        found = {};
        try {
            load(path, log.progress());
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Error while creating a sound output buffer");
        }
        // What the walk met is kept all the same.
        EXPECT_EQ(found.fileSize, int32_t(c.file.size()));
        EXPECT_TRUE(found.format);
        EXPECT_TRUE(found.soundLength);
        EXPECT_FALSE(output.hasSoundBuffer());
        ASSERT_FALSE(log.calls.empty());
        EXPECT_EQ(log.calls.back(), "hide");
    }
}

// Another program cuts the file while it loads: a failed read, never a crash.
TEST_F(WaveReader, FileThatShrinksWhileLoadingIsAFailedRead)
{
    // The LIST chunk ends at 12 + 8 + 8192 = 8212, where the format chunk starts. Cutting to 4096
    // removes both later chunks; cutting to 1 MiB keeps the headers and about a quarter of the
    // samples.
    const struct {
        const char* name;
        bool atShow; // when the progress is shown (before the walk), else at its first step
        off_t size;
        bool heldSoundStays; // the old sound goes only once a new buffer is being filled
    } cases[] = {
        { "headers gone before the walk", true, 4096, true },
        { "samples gone during the copy", false, 1 << 20, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const fs::path held = dir / "held.wav";
        writeFile(held, pcmFile(2, 44100, 16, stereo16(10)));
        ASSERT_EQ(load(held), LoadResult::Ok);
        // 4 MiB, its format chunk beyond the first page of the file.
        const fs::path path = dir / "shrinks.wav";
        writeFile(path,
            riff({ chunk("LIST", Bytes(8192, 'x')), fmtChunk(1, 2, 44100, 16),
                chunk("data", stereo16(1 << 20)) }));
        bool cut = false;
        // Cuts once, however often the handler is called, and `cut` stays false if truncate fails
        // or the handler never ran, which the check after the load reports.
        const auto shrink = [&] {
            if (!cut)
                cut = ::truncate(path.c_str(), c.size) == 0;
        };
        LoadProgress progress;
        progress.show = [&](int32_t) {
            if (c.atShow)
                shrink();
        };
        progress.advance = [&](int32_t) {
            if (!c.atShow)
                shrink();
        };
        EXPECT_EQ(load(path, progress), LoadResult::ReadFailed);
        EXPECT_TRUE(cut);
        // In the second case neither sound may remain: the old one went when the copy began, and
        // the partly filled new one must not be kept.
        EXPECT_EQ(output.hasSoundBuffer(), c.heldSoundStays);
        // What is left of it loads as what it now is.
        EXPECT_EQ(load(path), c.size < 8300 ? LoadResult::Corrupt : LoadResult::Ok);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The application object exists for the whole test run. It keeps a reference to argc, which
    // InitGoogleTest then changes as it removes its own flags.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
