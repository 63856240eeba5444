/*
 * Tells from a file name alone, without opening the file, whether it is a sound and of which kind,
 * and supplies the matching MIME types. Both name lookups share kindAt and one extension table;
 * soundKindOf is handed the all-formats choice, while listedSoundKind takes it from a process-wide
 * flag. The MIME types are a separate array, so a new format needs an entry in each.
 */
#include "soundlist/SoundKinds.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

namespace {

std::atomic<bool> g_allFormats { false };

struct Extension {
    std::string_view upper; // with its "."
    SoundKind kind;
    bool allFormatsOnly;
};

// What libsndfile 1.2 (Debian 12) decodes, by the names those files are given.
constexpr std::array kExtensions {
    Extension { ".WAV", SoundKind::Wave, false },
    Extension { ".MID", SoundKind::Midi, false },
    Extension { ".MIDI", SoundKind::Midi, true },
    Extension { ".KAR", SoundKind::Midi, true },
    Extension { ".RMI", SoundKind::Midi, true },
    Extension { ".AIF", SoundKind::Decoded, true },
    Extension { ".AIFF", SoundKind::Decoded, true },
    Extension { ".AIFC", SoundKind::Decoded, true },
    Extension { ".FLAC", SoundKind::Decoded, true },
    Extension { ".OGG", SoundKind::Decoded, true },
    Extension { ".OGA", SoundKind::Decoded, true },
    Extension { ".OPUS", SoundKind::Decoded, true },
    Extension { ".MP3", SoundKind::Decoded, true },
    Extension { ".CAF", SoundKind::Decoded, true },
    Extension { ".W64", SoundKind::Decoded, true },
    Extension { ".AU", SoundKind::Decoded, true },
    Extension { ".SND", SoundKind::Decoded, true },
};

// Counts the ".", as in ".FLAC". It sizes the buffer in kindAt and bounds what is compared, so a
// longer table entry would not match until this is raised.
constexpr std::size_t kLongestExtension = 5;

constexpr const char* kMimeTypes[] = {
    "audio/x-wav",
    "audio/wav",
    "audio/vnd.wave",
    "audio/midi",
    "audio/x-midi",
    // All formats from here on.
    "audio/x-aiff",
    "audio/aiff",
    "audio/x-aifc",
    "audio/flac",
    "audio/x-flac",
    "audio/ogg",
    "audio/x-vorbis+ogg",
    "audio/x-opus+ogg",
    "audio/mpeg",
    "audio/x-caf",
    "audio/x-w64",
    "audio/basic",
    "audio/x-karaoke",
};
// The length of the array's leading part that applies without all formats; it must change with any
// entry added or removed there.
constexpr std::size_t kDefaultMimeTypes = 5;

std::optional<SoundKind> kindAt(const std::string& name, bool allFormats, std::size_t& dot)
{
    dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // A dot before the last "/" belongs to a folder, as in "a.b/song". The length test also keeps
    // the copy below inside its buffer.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)
        || name.size() - dot > kLongestExtension)
        return std::nullopt;
    char upper[kLongestExtension];
    const std::size_t length = name.size() - dot;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[dot + i];
        // Only a-z is folded, whatever the locale; other bytes stay as they are.
        upper[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    const std::string_view ext(upper, length);
    for (const Extension& e : kExtensions) {
        if (e.upper == ext && (allFormats || !e.allFormatsOnly))
            return e.kind;
    }
    return std::nullopt;
}

} // namespace

std::optional<SoundKind> soundKindOf(const std::string& name, bool allFormats)
{
    std::size_t dot = 0;
    return kindAt(name, allFormats, dot);
}

std::optional<SoundKind> listedSoundKind(const std::string& name, std::size_t* dot)
{
    std::size_t at = 0;
    const std::optional<SoundKind> kind = kindAt(name, listsAllFormats(), at);
    // Written even when there is no kind, and is then npos for a name without a dot. For
    // "song.mid" it is 4, the length of the name without its extension.
    if (dot)
        *dot = at;
    return kind;
}

// Relaxed order is enough because the flag publishes no other data. It is read again for each name
// looked up, so a change during a folder scan would mix both rules in one list.
void setListAllFormats(bool on) { g_allFormats.store(on, std::memory_order_relaxed); }

bool listsAllFormats() { return g_allFormats.load(std::memory_order_relaxed); }

const char* const* soundMimeTypes(bool allFormats, std::size_t& count)
{
    // Both cases return the same static array, which has no null at its end; only count tells
    // where to stop.
    count = allFormats ? std::size(kMimeTypes) : kDefaultMimeTypes;
    return kMimeTypes;
}
