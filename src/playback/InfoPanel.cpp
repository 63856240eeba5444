/*
 * Makes the texts of the info panel from the player's state, without keeping any state itself.
 * infoPanelText() describes the loaded sound, or the output device when none is loaded. The texts
 * are in caption form, where "&&" stands for one ampersand and a carriage return for a line break;
 * shownCaption() turns that form into what is displayed.
 */
#include "playback/InfoPanel.h"

#include "soundlist/SoundScan.h"

#include <QFile>

// Gives up to three decimals without trailing zeros: 110250 bytes at 44100 per second is "2.500",
// shown as "2.5". A rate of 0 gives "0" instead of a division by zero.
QString formatSeconds(int32_t bytes, uint32_t bytesPerSecond)
{
    if (bytesPerSecond == 0)
        return QStringLiteral("0");
    // QString::number ignores the process locale: the panel reads "2.5" under a decimal-comma
    // locale too, where printf's "%.3f" would give "2,500".
    QString s = QString::number(double(bytes) / double(bytesPerSecond), 'f', 3);
    // The decimal point stops this loop, so "10.000" becomes "10." and then "10", keeping the zero
    // before the point.
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// Removes the first baseDir.size() characters without comparing them, so fullPath has to begin
// with baseDir. With "/snd/" as the base, "/snd/a.b/kick.wav" becomes "a.b/kick".
std::string entryDisplayName(const std::string& fullPath, const std::string& baseDir)
{
    // The limit matters because substr() throws when the start lies past the end of the string.
    std::string name = fullPath.substr(std::min(baseDir.size(), fullPath.size()));
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/kick" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.erase(dot);
    return name;
}

namespace {

// Any count but 1 reads as stereo, so decodedDescription() writes counts above two as a number
// instead.
QString channelsText(uint16_t channels)
{
    return channels == 1 ? QStringLiteral("MONO ") : QStringLiteral("STEREO ");
}

// A decoded sound in the WAV lines' shape: what the file is, then its size and length.
QString decodedDescription(const PlayerState& state, const DecodedFormat& from)
{
    const WaveFormatRecord& h = state.waveHeader;
    QString line = QString::fromStdString(from.name).replace(QLatin1Char('&'), QStringLiteral("&&"))
        + QStringLiteral(" %1Hz ").arg(h.nSamplesPerSec);
    // A bit depth of 0 means there is none to tell, and the item is left out.
    if (from.bits != 0)
        line += QStringLiteral("%1Bit ").arg(from.bits);
    line += h.nChannels <= 2 ? channelsText(h.nChannels) : QStringLiteral("%1CH ").arg(h.nChannels);
    // The size is the file's own, but the duration comes from the decoded length at the decoded
    // byte rate: 44100 Hz with 4-byte frames is 176400 bytes per second, so 441000 bytes last 2.5
    // seconds.
    return line + QLatin1Char('\r') + QString::number(state.fileSize) + QStringLiteral(" bytes, ")
        + formatSeconds(state.soundLength, h.nSamplesPerSec * h.nBlockAlign)
        + QStringLiteral(" sec.");
}

// The order of the tests matters: a sound on the media layer or one that was decoded is described
// before the wave header's format tag is looked at.
QString loadedDescription(const PlayerState& state, const SoundEntry* entry)
{
    // Without an entry the text falls back to "WAV file".
    if (state.playMode == PlayMode::MediaLayer)
        return entry && entry->kind == SoundKind::Midi ? QStringLiteral("MIDI file")
                                                       : QStringLiteral("WAV file");
    if (state.decodedFrom)
        return decodedDescription(state, *state.decodedFrom);
    const WaveFormatRecord& h = state.waveHeader;
    switch (WaveFormatTag(h.wFormatTag)) {
    case WaveFormatTag::Pcm:
        if (h.wBitsPerSample != 8 && h.wBitsPerSample != 16)
            return QStringLiteral("Only 8 && 16Bit sounds are\rsupported (will not play)");
        {
            // A header that leaves the byte rate at 0 still has a duration: the one it plays at.
            uint32_t perSecond = h.nAvgBytesPerSec;
            // For 22050 Hz, two channels and 16 bits this gives 22050 * 2 * 2 = 88200 bytes per
            // second.
            if (perSecond == 0)
                perSecond = h.nSamplesPerSec * h.nChannels * (h.wBitsPerSample / 8);
            return QStringLiteral("PCM %1Hz %2Bit ").arg(h.nSamplesPerSec).arg(h.wBitsPerSample)
                + channelsText(h.nChannels) + QLatin1Char('\r')
                + QString::number(state.fileSize) + QStringLiteral(" bytes, ")
                + formatSeconds(state.soundLength, perSecond) + QStringLiteral(" sec.");
        }
    case WaveFormatTag::MuLaw:
        return QStringLiteral(
            "IBM mu-law sound format\r(unsupported sound format,\rwill not play)");
    case WaveFormatTag::ALaw:
        return QStringLiteral("IBM a-law sound format\r(unsupported sound format,\rwill not play)");
    case WaveFormatTag::Adpcm:
        return QStringLiteral("IBM ADPCM sound format\r(unsupported sound format,\rwill not play)");
    default:
        return QStringLiteral("Unknown && unsupported sound\rformat... (will not play)");
    }
}

} // namespace

// A loaded sound takes precedence over the device line. Without an entry its name stays empty, but
// the description is still set. The device line leaves infoTitle and infoTextBold at their
// defaults.
InfoPanelTexts infoPanelText(const PlayerState& state, const SoundEntry* entry,
    const std::optional<WaveFormatRecord>& deviceFormat, const std::string& baseDir,
    bool mediaLayerOnly)
{
    InfoPanelTexts t;
    if (state.loaded) {
        t.infoTextBold = true;
        // A file's name is shown as it is: its ampersands are not accelerator prefixes.
        if (entry)
            t.infoText = QFile::decodeName(
                QByteArray::fromStdString(entryDisplayName(entry->fullPath, baseDir)))
                             .replace(QLatin1Char('&'), QStringLiteral("&&"));
        t.infoTitle = loadedDescription(state, entry);
        return t;
    }
    // Tested before the device format, so a format passed along with mediaLayerOnly is not shown.
    if (mediaLayerOnly)
        t.infoText = QStringLiteral("Playing through the Media Player");
    else if (!deviceFormat)
        t.infoText = QStringLiteral("Sound output is currently set at\ran unknown format");
    else
        t.infoText = QStringLiteral("Sound output is currently set at\r%1Hz %2Bit ")
                         .arg(deviceFormat->nSamplesPerSec)
                         .arg(deviceFormat->wBitsPerSample)
            + channelsText(deviceFormat->nChannels);
    return t;
}

// "R&&B\rMONO" becomes "R&B", a line feed and "MONO". A single ampersand is kept as it is.
QString shownCaption(const QString& stored)
{
    QString shown;
    shown.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (c == QLatin1Char('&') && i + 1 < stored.size()
            && stored.at(i + 1) == QLatin1Char('&')) {
            shown += c;
            // Skips the second ampersand of the pair, so that "&&&&" gives two and not three.
            ++i;
        } else if (c == QLatin1Char('\r')) {
            shown += QLatin1Char('\n');
        } else {
            shown += c;
        }
    }
    return shown;
}
