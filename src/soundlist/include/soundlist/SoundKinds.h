#pragma once
// Which files the list takes, told by their extension: WAV and MIDI files, and with "all
// formats" also every format the sound library decodes. Qt-free, so every piece that decides
// whether a name is a sound (the scan, the folder watch, a drop, the command line) asks here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// What a sound file holds, told by its extension.
enum class SoundKind : int32_t {
    Wave = 0, // ".WAV": read into memory as it is
    Midi = 1, // ".MID" (and, with all formats, ".MIDI", ".KAR", ".RMI")
    Decoded = 2, // with all formats: AIFF, FLAC, Ogg, Opus, MP3 ...: decoded into memory
};

// The kind of a file named `name` (a bare name or a path; the extension is the part from the
// last "." after the last "/", compared ignoring the case of a-z), nothing for a name the list
// does not take. `allFormats` adds the decoded formats and the other MIDI extensions.
std::optional<SoundKind> soundKindOf(const std::string& name, bool allFormats);

// The same under the process's rule; dot gets the position of the extension's ".".
std::optional<SoundKind> listedSoundKind(const std::string& name, std::size_t* dot = nullptr);

// The process's rule: off unless "/ALL", the settings key, or a file given or dropped that only
// all formats list turned it on. Any thread may read it (the scan may run off the UI thread).
void setListAllFormats(bool on);
bool listsAllFormats();

// The MIME types of the files the list takes (`count` of them), with all formats or without.
const char* const* soundMimeTypes(bool allFormats, std::size_t& count);
