#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

// An INI text held line by line, so that writing it back keeps every section, key, comment
// and blank line it had. Section and key names match case-insensitively (ASCII letters);
// the first matching section and key win, as every INI reader of that format expects.
class IniFile {
public:
    static IniFile parse(std::string_view text);

    // The value with surrounding blanks removed, and one pair of enclosing double quotes.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Replaces the key's value, or adds the key at the end of its section, or adds the
    // section at the end of the text. Refuses (returns false) names or values that would
    // break the line structure: line breaks, "]" in a section, "=" in a key, empty names.
    bool setValue(std::string_view section, std::string_view key, std::string_view value);

    std::string toText() const;

private:
    struct Line {
        std::string text; // without its line ending
        bool crlf = false;
    };
    // Index of the section's header line, or npos.
    std::size_t findSection(std::string_view section) const;
    std::string_view lineEnding() const;

    std::vector<Line> m_lines;
    bool m_finalNewline = false;
};

// The whole file's text. A missing file is ok and empty; one that exists but cannot be read,
// or is not a regular file, is not ok (a writer must not replace what it could not read).
struct ReadResult {
    bool ok = false;
    bool exists = false;
    std::string text;
};
ReadResult readTextFile(const std::string& path);

// True when every line is blank, a comment, a "[section]" header or a "key=value" pair: what
// a settings file holds and what a password list, a script or a binary file does not.
bool isIniText(std::string_view text);

// Replaces path with text atomically: a temporary file "<name>.tmp-<pid>-<n>" beside it is
// written, flushed to disk and renamed over it. On failure returns false, removes the
// temporary file and leaves the old file untouched. A path that is a symbolic link replaces
// the link's target, but only a regular file of the effective user whose text isIniText and
// that lies inside one of linkFolders (the user's own folders: a link can lead nowhere else,
// so a root user's link into system files is refused); any other target is refused
// untouched. A successful write also removes temporary files of the same naming left by
// processes that have ended (killed during their write).
bool writeFileAtomically(const std::string& path, std::string_view text,
    const std::vector<std::string>& linkFolders = {});

} // namespace platform::ini
