// The information panel's texts, as tables over the player's state.
#include "playback/InfoPanel.h"
#include "soundlist/SoundScan.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Fills only the fields listed here; the others keep what WaveFormatRecord gives them. The byte
// rate is a separate argument rather than worked out from the rest, so a row can pair a normal
// format with a rate of 0.
WaveFormatRecord format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t avg)
{
    WaveFormatRecord f;
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = avg;
    f.wBitsPerSample = bits;
    return f;
}

// One division: `bytes` at `perSecond` bytes a second must read as `text`, e.g. 441000 / 176400
// gives "2.5".
struct SecondsCase {
    int32_t bytes;
    uint32_t perSecond;
    const char* text;
};
// Rows cover trimmed zeros (3.000 reads "3"), rounding at the third decimal (1.23456 reads
// "1.235"), a result that rounds to nothing, a zero divisor and the largest int32_t.
const SecondsCase kSeconds[] = {
    { 88200, 176400, "0.5" },
    { 441000, 176400, "2.5" },
    { 529200, 176400, "3" },
    { 1, 10000, "0" }, // 0.0001 s
    { 123456, 100000, "1.235" }, // rounded
    { 1000, 1000, "1" },
    { 1010, 1000, "1.01" },
    { 0, 176400, "0" },
    { 5000, 0, "0" }, // no byte rate: no division
    { 2147483647, 1, "2147483647" },
};

// Shared by the two tests below, so the same rows are held against both locales; `where` tells in
// a failure which one was active.
void expectSecondsTable(const char* where)
{
    // EXPECT rather than ASSERT lets the remaining rows run after a failing one.
    for (const SecondsCase& c : kSeconds)
        EXPECT_EQ(formatSeconds(c.bytes, c.perSecond), QString::fromLatin1(c.text))
            << c.bytes << " / " << c.perSecond << " under " << where;
}

TEST(InfoPanel, SecondsAreThreeDecimalsWithoutTrailingZeros) { expectSecondsTable("C"); }

// The window's application object takes the user's locale; a decimal-comma one must not
// turn "2.5 sec." into "2,5 sec.". The locale is compiled for the test, so it does not depend
// on which locales the machine has generated.
TEST(InfoPanel, SecondsIgnoreADecimalCommaLocale)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sonavo-locale-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    // An output name with a slash makes localedef write into that folder instead of the system's
    // locale archive, so no special rights are needed. LOCPATH then points setlocale there.
    const std::string build = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 2>/dev/null";
    const bool built = std::system(build.c_str()) == 0;
    ::setenv("LOCPATH", folder.c_str(), 1);
    // setlocale returns null when it cannot take the locale, and is not tried at all if the build
    // failed.
    const bool taken = built && std::setlocale(LC_ALL, "de_DE.UTF-8");
    // The locale is loaded by now, so the folder can go before either way out of the test.
    std::filesystem::remove_all(folder);
    // The decimal point itself is checked, since the table would prove nothing under a locale that
    // still writes a dot.
    if (!taken || std::string(std::localeconv()->decimal_point) != ",") {
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "localedef could not make a decimal-comma locale here";
    }
    expectSecondsTable("de_DE");
    // The locale belongs to the whole process; left in place, it would reach the tests that run
    // after this one.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
}

TEST(InfoPanel, LoadedFileDescriptionByFormat)
{
    // `label1` is the expected infoTitle, where \r parts the lines and && stands for one shown
    // ampersand.
    struct Case {
        WaveFormatRecord header;
        PlayMode playMode;
        SoundKind kind;
        const char* label1;
    };
    // The format tag is judged before the sample size: tag 259 with 4 bits gets its own text, not
    // the "Only 8 && 16Bit" one. Any channel count but 1 reads STEREO here, even 6 or 0. Durations
    // come from the 88200 sound bytes set below: 88200 / 576000 = 0.153125, told as 0.153.
    const Case cases[] = {
        { format(1, 2, 44100, 16, 176400), PlayMode::Wave, SoundKind::Wave,
            "PCM 44100Hz 16Bit STEREO \r88244 bytes, 0.5 sec." },
        { format(1, 1, 11025, 8, 11025), PlayMode::Wave, SoundKind::Wave,
            "PCM 11025Hz 8Bit MONO \r88244 bytes, 8 sec." },
        { format(1, 6, 48000, 16, 576000), PlayMode::Wave, SoundKind::Wave,
            "PCM 48000Hz 16Bit STEREO \r88244 bytes, 0.153 sec." },
        // A byte rate of 0 falls back to what the sound plays at.
        { format(1, 2, 44100, 16, 0), PlayMode::Wave, SoundKind::Wave,
            "PCM 44100Hz 16Bit STEREO \r88244 bytes, 0.5 sec." },
        { format(1, 0, 0, 16, 0), PlayMode::Wave, SoundKind::Wave,
            "PCM 0Hz 16Bit STEREO \r88244 bytes, 0 sec." },
        { format(1, 1, 8000, 4, 4000), PlayMode::Wave, SoundKind::Wave,
            "Only 8 && 16Bit sounds are\rsupported (will not play)" },
        { format(1, 1, 8000, 12, 4000), PlayMode::Wave, SoundKind::Wave,
            "Only 8 && 16Bit sounds are\rsupported (will not play)" },
        { format(1, 2, 96000, 24, 576000), PlayMode::Wave, SoundKind::Wave,
            "Only 8 && 16Bit sounds are\rsupported (will not play)" },
        { format(257, 1, 8000, 8, 8000), PlayMode::Wave, SoundKind::Wave,
            "IBM mu-law sound format\r(unsupported sound format,\rwill not play)" },
        { format(258, 1, 8000, 8, 8000), PlayMode::Wave, SoundKind::Wave,
            "IBM a-law sound format\r(unsupported sound format,\rwill not play)" },
        { format(259, 1, 8000, 4, 4000), PlayMode::Wave, SoundKind::Wave,
            "IBM ADPCM sound format\r(unsupported sound format,\rwill not play)" },
        { format(2, 1, 22050, 4, 11000), PlayMode::Wave, SoundKind::Wave,
            "Unknown && unsupported sound\rformat... (will not play)" },
        { format(0xFFFE, 2, 44100, 16, 176400), PlayMode::Wave, SoundKind::Wave,
            "Unknown && unsupported sound\rformat... (will not play)" },
        // Through the media layer only the kind is told.
        { format(1, 2, 44100, 16, 176400), PlayMode::MediaLayer, SoundKind::Midi, "MIDI file" },
        { format(1, 2, 44100, 16, 176400), PlayMode::MediaLayer, SoundKind::Wave, "WAV file" },
    };
    for (const Case& c : cases) {
        PlayerState s;
        s.loaded = true;
        // Larger than soundLength by 44 bytes, so a mix-up of the two shows: the title must give
        // this as the size but compute the seconds from soundLength.
        s.fileSize = 88244;
        s.soundLength = 88200;
        s.playMode = c.playMode;
        s.waveHeader = c.header;
        SoundEntry entry { "/music/song.wav", c.kind };
        // A loaded file is described without the device's format, hence nullopt.
        const InfoPanelTexts t = infoPanelText(s, &entry, std::nullopt, "/music/", false);
        EXPECT_EQ(t.infoTitle, QString::fromLatin1(c.label1)) << c.label1;
        EXPECT_EQ(t.infoText, QStringLiteral("song"));
        EXPECT_TRUE(t.infoTextBold);
    }
}

TEST(InfoPanel, NameIsRelativeToTheFolderWithoutItsLastExtension)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // Only the last extension goes, so "a.b.c.wav" keeps "a.b.c". "/mu" has 3 characters against
    // the folder's 7, and must give an empty name rather than cut past its end.
    const Case cases[] = {
        { "/music/song.wav", "song" }, { "/music/sub/deeper/song.WAV", "sub/deeper/song" },
        { "/music/a.b.c.wav", "a.b.c" },
        { "/music/dir.x/noext", "dir.x/noext" }, // the dot of a folder is no extension
        { "/music/noext", "noext" }, { "/mu", "" }, // shorter than the folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(entryDisplayName(c.path, "/music/"), c.name) << c.path;

    PlayerState s;
    s.loaded = true;
    s.fileSize = 100;
    s.waveHeader = format(1, 1, 8000, 8, 8000);
    // Ampersands of a name are shown as they are; a name that is not UTF-8 still shows.
    SoundEntry entry { "/music/Rock & Roll \xff.wav", SoundKind::Wave };
    const InfoPanelTexts t = infoPanelText(s, &entry, std::nullopt, "/music/", false);
    // Compared after shownCaption, so the check is on the text as displayed. The byte 0xFF never
    // occurs in UTF-8 and becomes the replacement character U+FFFD.
    EXPECT_EQ(shownCaption(t.infoText), QStringLiteral("Rock & Roll \uFFFD"));
}

TEST(InfoPanel, NothingLoadedDescribesTheOutput)
{
    // `loaded` is not set anywhere in this test, not even when an entry is passed further down.
    PlayerState s;
    const auto panel
        = [&](const std::optional<WaveFormatRecord>& device, bool mediaLayerOnly = false) {
              return infoPanelText(s, nullptr, device, "/music/", mediaLayerOnly);
          };
    const InfoPanelTexts stereo = panel(format(1, 2, 44100, 16, 176400));
    EXPECT_EQ(
        stereo.infoText, QStringLiteral("Sound output is currently set at\r44100Hz 16Bit STEREO "));
    // With nothing loaded the whole message is in infoText, the field that otherwise holds the
    // bold file name.
    EXPECT_EQ(stereo.infoTitle, QString());
    EXPECT_FALSE(stereo.infoTextBold);

    EXPECT_EQ(panel(format(1, 1, 48000, 8, 48000)).infoText,
        QStringLiteral("Sound output is currently set at\r48000Hz 8Bit MONO "));
    EXPECT_EQ(panel(std::nullopt).infoText,
        QStringLiteral("Sound output is currently set at\ran unknown format"));
    EXPECT_EQ(
        panel(std::nullopt, true).infoText, QStringLiteral("Playing through the Media Player"));

    // A file that failed to load, or whose media-layer open failed, is described no more; a
    // size from the file before does not bring its description back.
    s.fileSize = 88244;
    s.playMode = PlayMode::MediaLayer;
    SoundEntry entry { "/music/song.mid", SoundKind::Midi };
    EXPECT_EQ(infoPanelText(s, &entry, std::nullopt, "/music/", true).infoText,
        QStringLiteral("Playing through the Media Player"));
    EXPECT_FALSE(infoPanelText(s, &entry, std::nullopt, "/music/", true).infoTextBold);
}

TEST(InfoPanel, ShownCaptionTurnsDoubleAmpersandsAndReturns)
{
    EXPECT_EQ(shownCaption(QStringLiteral("Only 8 && 16Bit sounds are\rsupported (will not play)")),
        QStringLiteral("Only 8 & 16Bit sounds are\nsupported (will not play)"));
    // Each pair becomes one ampersand in a single pass, so four give two; collapsing again would
    // leave one.
    EXPECT_EQ(shownCaption(QStringLiteral("a&&&&b")), QStringLiteral("a&&b"));
    // A lone ampersand at the very end has no partner and stays.
    EXPECT_EQ(shownCaption(QStringLiteral("x&")), QStringLiteral("x&"));
}

} // namespace
