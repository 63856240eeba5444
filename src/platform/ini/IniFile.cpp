/*
 * Edits INI text in memory line by line, and reads and replaces the files that hold it. parse()
 * splits text into lines that remember their own ending, value() and setValue() search them afresh
 * on each call, and toText() joins them again, so lines an edit does not touch keep their spelling
 * and order. On disk, the new text goes to a temporary file beside the target, which a rename then
 * puts in place. A target reached through a link must pass extra checks, and a finished write also
 * clears temporaries left by ended processes.
 */
#include "platform/ini/IniFile.h"

#include "platform/files/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ini {

namespace {

    constexpr std::size_t npos = std::string::npos;

    // ASCII only, whatever the locale; bytes of UTF-8 sequences pass unchanged.
    char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

    bool equalsNoCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (lowerAscii(a[i]) != lowerAscii(b[i]))
                return false;
        }
        return true;
    }

    bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

    std::string_view trimmed(std::string_view s)
    {
        while (!s.empty() && isBlank(s.front()))
            s.remove_prefix(1);
        while (!s.empty() && isBlank(s.back()))
            s.remove_suffix(1);
        return s;
    }

    // The section name of a header line "[name]", or nullopt for any other line.
    std::optional<std::string_view> sectionName(std::string_view line)
    {
        const std::string_view t = trimmed(line);
        if (t.empty() || t.front() != '[')
            return std::nullopt;
        // The first ']' ends the name and the rest of the line is ignored: "[ Main ] x" gives
        // "Main".
        const std::size_t close = t.find(']');
        if (close == npos)
            return std::nullopt;
        return trimmed(t.substr(1, close - 1));
    }

    bool isComment(std::string_view t)
    {
        return !t.empty() && (t.front() == ';' || t.front() == '#');
    }

    // Splits "key = value"; nullopt for lines that are not key lines.
    struct KeyLine {
        // Both views point into the line passed to keyLine() and are valid only while that text is
        // unchanged.
        std::string_view key;
        std::string_view value;
    };
    std::optional<KeyLine> keyLine(std::string_view line)
    {
        const std::string_view t = trimmed(line);
        if (t.empty() || isComment(t) || t.front() == '[')
            return std::nullopt;
        // The first '=' splits, so "a=b=c" has key "a" and value "b=c".
        const std::size_t eq = t.find('=');
        if (eq == npos)
            return std::nullopt;
        const std::string_view key = trimmed(t.substr(0, eq));
        if (key.empty())
            return std::nullopt;
        return KeyLine { key, trimmed(t.substr(eq + 1)) };
    }

    bool hasLineBreak(std::string_view s)
    {
        return s.find_first_of("\r\n") != npos || s.find('\0') != npos;
    }

    bool writeAll(int fd, std::string_view data)
    {
        while (!data.empty()) {
            const ssize_t n = ::write(fd, data.data(), data.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // The folder to open for a path: "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives
    // "/x".
    std::string folderOf(const std::string& path)
    {
        const std::size_t slash = path.rfind('/');
        if (slash == npos)
            return ".";
        if (slash == 0)
            return "/";
        return path.substr(0, slash);
    }

} // namespace

// Keeps each line without its ending. "a\r\nb" becomes "a" marked crlf and "b" unmarked, with
// m_finalNewline false, and toText() gives the same bytes back. Empty text gives no lines.
IniFile IniFile::parse(std::string_view text)
{
    IniFile ini;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool terminated = end != npos;
        if (!terminated)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        Line l;
        // A carriage return on an unterminated last line is text, not half of a line ending, so it
        // stays.
        if (terminated && !line.empty() && line.back() == '\r') {
            l.crlf = true;
            line.remove_suffix(1);
        }
        l.text = std::string(line);
        ini.m_lines.push_back(std::move(l));
        ini.m_finalNewline = terminated;
        start = end + 1;
    }
    return ini;
}

// Returns the index of the first header that matches, without regard to ASCII case, or npos. With
// duplicate sections the later ones are not looked at.
std::size_t IniFile::findSection(std::string_view section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // A byte-order mark before the first header is not part of the name.
        std::string_view text = m_lines[i].text;
        if (i == 0 && text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        const auto name = sectionName(text);
        if (name && equalsNoCase(*name, section))
            return i;
    }
    return npos;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    const std::size_t header = findSection(section);
    if (header == npos)
        return std::nullopt;
    for (std::size_t i = header + 1; i < m_lines.size(); ++i) {
        if (sectionName(m_lines[i].text))
            break;
        const auto kl = keyLine(m_lines[i].text);
        if (kl && equalsNoCase(kl->key, key)) {
            std::string_view v = kl->value;
            // One pair of enclosing quotes is dropped; the size check keeps a lone quote from
            // counting as both ends.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
    }
    return std::nullopt;
}

std::string_view IniFile::lineEnding() const
{
    return (!m_lines.empty() && m_lines.front().crlf) ? "\r\n" : "\n";
}

bool IniFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    section = trimmed(section);
    key = trimmed(key);
    // Each refused input would break the line format: a ']' would end the section name early, a
    // '=' would split the key elsewhere, a leading '[' or comment sign would stop the line from
    // being a key line, and a line break would start another line.
    if (section.empty() || key.empty() || hasLineBreak(section) || hasLineBreak(key)
        || hasLineBreak(value) || section.find(']') != npos || key.find('=') != npos
        || key.front() == '[' || isComment(key))
        return false;

    const bool crlf = lineEnding().size() == 2;
    std::string newLine = std::string(key) + "=" + std::string(value);

    std::size_t header = findSection(section);
    if (header == npos) {
        // A new section goes at the end, after a blank line when the text has content.
        if (!m_lines.empty() && !trimmed(m_lines.back().text).empty())
            m_lines.push_back({ "", crlf });
        // Built by appending: GCC 12 misreads "[" + std::string(...) as an overlapping copy.
        std::string sectionLine = "[";
        sectionLine.append(section).append("]");
        m_lines.push_back({ std::move(sectionLine), crlf });
        m_lines.push_back({ std::move(newLine), crlf });
        m_finalNewline = true;
        return true;
    }

    // Index of the section's last non-blank line, after which a missing key is added. With the
    // header at 0, "a=1" at 1, a blank at 2 and the next header at 3, it ends at 1 and the new
    // line goes in at 2.
    std::size_t lastContent = header;
    std::size_t i = header + 1;
    for (; i < m_lines.size(); ++i) {
        if (sectionName(m_lines[i].text))
            break;
        // kl points into this line's text, so the new string must be complete before it replaces
        // that text.
        const auto kl = keyLine(m_lines[i].text);
        if (kl && equalsNoCase(kl->key, key)) {
            // Keep the key as the file spells it.
            m_lines[i].text = std::string(kl->key) + "=" + std::string(value);
            return true;
        }
        if (!trimmed(m_lines[i].text).empty())
            lastContent = i;
    }
    // Missing key: after the section's last non-blank line, so blank separators stay put.
    const std::size_t at = lastContent + 1;
    // The new line becomes the last of the text, so it gets a line break of its own.
    if (at == m_lines.size())
        m_finalNewline = true;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), { std::move(newLine), crlf });
    return true;
}

std::string IniFile::toText() const
{
    std::string out;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i].text;
        if (i + 1 < m_lines.size() || m_finalNewline)
            out += m_lines[i].crlf ? "\r\n" : "\n";
    }
    return out;
}

ReadResult readTextFile(const std::string& path)
{
    ReadResult result;
    if (path.empty() || path.find('\0') != npos)
        return result;
    const platform::files::UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        // A missing file counts as a success; any other open error, such as denied permission,
        // does not.
        result.ok = (errno == ENOENT);
        return result;
    }
    result.exists = true;
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return result;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Part of a file is not handed out as if it were the whole.
            result.text.clear();
            return result;
        }
        if (n == 0)
            break;
        result.text.append(buffer, static_cast<std::size_t>(n));
    }
    result.ok = true;
    return result;
}

// Accepts text in which every line is blank, a comment, a header or a key line; empty text passes
// too.
bool isIniText(std::string_view text)
{
    if (text.find('\0') != npos)
        return false;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view t = trimmed(text.substr(0, end));
        if (!t.empty() && !isComment(t) && !sectionName(t) && !keyLine(t))
            return false;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return true;
}

namespace {

    // The file a settings link may be written through, read without following a further link
    // (realpath resolved them all): a regular file of ours holding settings text.
    bool isWritableLinkTarget(const std::string& target, struct stat& st)
    {
        const platform::files::UniqueFd fd(
            ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd)
            return false;
        // Also fills st for the caller, which compares device and inode again before the rename.
        bool ok = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
        std::string text;
        char buffer[16384];
        while (ok) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return ok && isIniText(text);
    }

    // "<pid>-<n>" with both parts decimal: the id of the process that named a temporary file.
    std::optional<pid_t> temporaryOwner(std::string_view suffix)
    {
        // For "412-7" dash is 3 and the result 412; an empty part on either side is refused.
        const std::size_t dash = suffix.find('-');
        if (dash == npos || dash == 0 || dash + 1 == suffix.size())
            return std::nullopt;
        const auto digits
            = [](std::string_view s) { return s.find_first_not_of("0123456789") == npos; };
        if (!digits(suffix.substr(0, dash)) || !digits(suffix.substr(dash + 1)))
            return std::nullopt;
        long long pid = 0;
        for (const char c : suffix.substr(0, dash)) {
            pid = pid * 10 + (c - '0');
            // Checked after each digit, so a long run of digits cannot overflow pid.
            if (pid > INT_MAX)
                return std::nullopt;
        }
        if (pid <= 0)
            return std::nullopt;
        return static_cast<pid_t>(pid);
    }

    // Signal 0 sends nothing and only asks whether the process exists. EPERM means it does, so
    // ESRCH alone counts as ended.
    bool processEnded(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

    // Removes "<name>.tmp-<pid>-<n>" files in `folder` whose process has ended. A writer holds
    // a lock on its temporary file, so one whose process id is not ours to see (another PID
    // namespace sharing the folder) is left alone too.
    void removeStaleTemporaries(const std::string& folder, const std::string& name)
    {
        platform::files::UniqueFd folderFd(
            ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folderFd)
            return;
        // The number stays usable after release(), for openat and unlinkat, until closedir closes
        // it.
        const int dir = folderFd.get();
        DIR* listing = ::fdopendir(dir);
        if (!listing)
            return;
        folderFd.release(); // the listing owns it now
        const std::string prefix = name + ".tmp-";
        const pid_t self = ::getpid();
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view entryName = entry->d_name;
            if (!entryName.starts_with(prefix))
                continue;
            const auto owner = temporaryOwner(entryName.substr(prefix.size()));
            // Our own process may have another write under way in a second thread, so its files
            // stay.
            if (!owner || *owner == self || !processEnded(*owner))
                continue;
            const platform::files::UniqueFd fd(::openat(
                dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
            struct stat st { };
            // LOCK_NB fails at once while a writer holds its lock, and the file is then kept.
            if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
                ::unlinkat(dir, entry->d_name, 0);
        }
        ::closedir(listing);
    }

} // namespace

namespace {

    // Whether `resolved` (no links left in it) lies below one of `folders`, each resolved too.
    bool insideOneOf(const std::string& resolved, const std::vector<std::string>& folders)
    {
        for (const std::string& folder : folders) {
            char real[PATH_MAX];
            if (folder.empty() || !::realpath(folder.c_str(), real))
                continue;
            std::string root = real;
            // The trailing slash keeps "/a/bc/x" from counting as inside "/a/b".
            if (!root.ends_with('/'))
                root += '/';
            // A folder that resolves to the root would take in every path, so it does not count.
            if (root != "/" && resolved.starts_with(root))
                return true;
        }
        return false;
    }

} // namespace

// Returns true once the rename has put the new text in place. On false the file that was there is
// still the one under that name, and a temporary already created is unlinked.
bool writeFileAtomically(
    const std::string& requestedPath, std::string_view text, const std::vector<std::string>& linkFolders)
{
    if (requestedPath.empty() || requestedPath.find('\0') != npos)
        return false;

    std::string path = requestedPath;
    struct stat linkStat { };
    struct stat target { };
    const bool linked = ::lstat(path.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode);
    if (linked) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved))
            return false;
        // From here on the link's target is the path, so the rename replaces the target and the
        // link survives.
        path = resolved;
        if (!insideOneOf(path, linkFolders) || !isWritableLinkTarget(path, target))
            return false;
    }
    struct stat old { };
    const bool hadOld = ::stat(path.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode))
        return false;

    // The process id plus a counter shared by its threads gives distinct names; O_EXCL and another
    // attempt deal with a name already there.
    static std::atomic<unsigned> counter { 0 };
    std::string temp;
    platform::files::UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = platform::files::UniqueFd(
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fd && errno != EEXIST)
            return false;
    }
    if (!fd)
        return false;
    // Tells another instance's clean-up that this file is being written.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);

    bool ok = writeAll(fd.get(), text);
    // open() applied the umask, so the old permission bits are set explicitly.
    if (ok && hadOld)
        ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    ok = ok && ::fsync(fd.get()) == 0;
    // close() stands first so that it runs even when a step above failed.
    ok = fd.close() && ok;
    // The checked target must still be the file the rename replaces.
    if (ok && linked) {
        struct stat now { };
        ok = ::lstat(path.c_str(), &now) == 0 && now.st_dev == target.st_dev
            && now.st_ino == target.st_ino;
    }
    // The temporary lies in the target's own folder because rename cannot cross file systems;
    // readers see either the old file or the new one.
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; failing here does not undo a completed replace.
    const std::string folder = folderOf(path);
    const platform::files::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
    // A path without a slash works too: npos + 1 wraps to 0 and gives the whole name.
    removeStaleTemporaries(folder, path.substr(path.rfind('/') + 1));
    return true;
}

} // namespace platform::ini
