/*
 * Checks the INI code at two levels: parsing and editing text in memory, then reading and
 * replacing files on disk. The in-memory tests go from parse through value or setValue to toText
 * and compare exact bytes. The disk tests each work in a TempDir of their own, prepare files,
 * links or limits there, call readTextFile or writeFileAtomically, and then look at what the
 * folder holds. Setup and checks of contents use plain streams and system calls, so they do not
 * rest on the functions being tested.
 */
#include "platform/ini/IniFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::ini::IniFile;
using testsupport::TempDir;

namespace {

// Binary mode keeps CR and LF bytes as they are. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller goes on. An existing file is truncated, and a failure is not
    // reported.
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(IniFile, LooksUpValues)
{
    // Each line sets up one case of the table below: a key before any header, a commented key, a
    // key that exists in another section, spaces inside the header brackets and around the equals
    // sign, one CRLF among LF endings, quotes, an empty value, a repeated key and a repeated
    // section.
    const IniFile ini = IniFile::parse("Stray=before any section\n"
                                       "; Key=in a comment\n"
                                       "[Other]\n"
                                       "Key=other section\n"
                                       "  [ Sonavo Settings ]  \r\n"
                                       "  windowx  =  300  \n"
                                       "Quoted=\"/a b/c.sf2\"\n"
                                       "Empty=\n"
                                       "Twice=first\n"
                                       "Twice=second\n"
                                       "[sonavo settings]\n"
                                       "Late=second section of the same name\n");
    // An absent key is nullopt, while a key with nothing after the equals sign is an empty string.
    // The first of two equal keys wins, and a second section of the same name is not merged into
    // the first, so "Late" is not found.
    const struct {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        { "Sonavo settings", "WindowX", "300" },
        { "SONAVO SETTINGS", "WINDOWX", "300" },
        { "Sonavo settings", "Quoted", "/a b/c.sf2" },
        { "Sonavo settings", "Empty", "" },
        { "Sonavo settings", "Twice", "first" },
        { "Sonavo settings", "Key", std::nullopt },
        { "Sonavo settings", "Late", std::nullopt },
        { "Other", "Key", "other section" },
        { "Other", "Stray", std::nullopt },
        { "Missing", "Key", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.value(c.section, c.key), c.expected);
    }
}

TEST(IniFile, UnchangedTextWritesBackAsRead)
{
    // These texts would show normalising: no final newline, CRLF, a byte order mark, several blank
    // lines, an unclosed header and a line that is no key.
    for (const std::string text : { "", "\n", "[a]\nk=v", "[a]\r\nk=v\r\n\r\n; c\r\n",
             "\xEF\xBB\xBF[a]\nk=v\n", "junk without equals\n\n\n[b\nx = y # not a comment\n" }) {
        EXPECT_EQ(IniFile::parse(text).toText(), text);
    }
}

TEST(IniFile, SetValueKeepsEverythingElse)
{
    // The comparison is byte for byte. In the first case "windowx = 5 " becomes "windowx=7": the
    // name keeps its spelling, the spaces around the sign and after the value go, and WindowX in
    // [Other] stays 1. A missing key goes before the blank line that ends its section. A missing
    // section first gets the newline that "k=v" lacks, then a blank line, but empty text gets
    // neither.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        { "replaces in place, keeps the file's spelling",
            "; top\n[Other]\nWindowX=1\n\n[SONAVO SETTINGS]\nwindowx = 5 \nkeep=me\n",
            "; top\n[Other]\nWindowX=1\n\n[SONAVO SETTINGS]\nwindowx=7\nkeep=me\n" },
        { "adds a missing key after the section's last line",
            "[Sonavo settings]\nkeep=me\n\n[Next]\nn=1\n",
            "[Sonavo settings]\nkeep=me\nWindowX=7\n\n[Next]\nn=1\n" },
        { "adds a missing section at the end", "[Other]\nk=v",
            "[Other]\nk=v\n\n[Sonavo settings]\nWindowX=7\n" },
        { "empty text", "", "[Sonavo settings]\nWindowX=7\n" },
        { "keeps CRLF", "[Sonavo settings]\r\nWindowX=1\r\n",
            "[Sonavo settings]\r\nWindowX=7\r\n" },
        { "after a BOM", "\xEF\xBB\xBF[sonavo settings]\nWindowX=1\n",
            "\xEF\xBB\xBF[sonavo settings]\nWindowX=7\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini = IniFile::parse(c.before);
        ASSERT_TRUE(ini.setValue("Sonavo settings", "WindowX", "7"));
        EXPECT_EQ(ini.toText(), c.after);
        // Reading the result back in another letter case shows that the new line can be found
        // again, also behind a byte order mark or with CRLF endings.
        EXPECT_EQ(IniFile::parse(ini.toText()).value("sonavo settings", "windowx"), "7");
    }
}

TEST(IniFile, RefusesNamesAndValuesThatWouldAddLines)
{
    IniFile ini = IniFile::parse("[s]\nk=v\n");
    // Written as it stands, this value would become three lines and open a section named evil.
    EXPECT_FALSE(ini.setValue("s", "k", "1\n[evil]\nx=y"));
    // A lone CR is refused as well as LF.
    EXPECT_FALSE(ini.setValue("s", "k", "1\r2"));
    // The bracket would end the header early, and the section would read back as "s".
    EXPECT_FALSE(ini.setValue("s]x", "k", "1"));
    // The line would be "a=b=1", where the first equals sign ends the name at "a".
    EXPECT_FALSE(ini.setValue("s", "a=b", "1"));
    EXPECT_FALSE(ini.setValue("", "k", "1"));
    // Spaces around a name are dropped on reading, so this one would be left empty.
    EXPECT_FALSE(ini.setValue("s", " ", "1"));
    // The line would read back as a comment, and the value would be lost.
    EXPECT_FALSE(ini.setValue("s", ";k", "1"));
    // A refused call leaves the text as it was, with no part of the change applied.
    EXPECT_EQ(ini.toText(), "[s]\nk=v\n");
}

TEST(IniFileOnDisk, ReadsOnlyRegularFiles)
{
    TempDir dir;
    writeFile(dir / "a.ini", "[s]\nk=v\n");
    fs::create_directory(dir / "folder.ini");
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);

    const auto present = platform::ini::readTextFile(dir / "a.ini");
    EXPECT_TRUE(present.ok && present.exists);
    EXPECT_EQ(present.text, "[s]\nk=v\n");

    // A missing file counts as a successful read with exists false, which lets a caller tell
    // "nothing there yet" from "there but unreadable".
    const auto missing = platform::ini::readTextFile(dir / "missing.ini");
    EXPECT_TRUE(missing.ok);
    EXPECT_FALSE(missing.exists);

    // Exists but is no file to read: a writer must not replace it.
    EXPECT_FALSE(platform::ini::readTextFile(dir / "folder.ini").ok);
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did so
    // would hang here instead of failing.
    EXPECT_FALSE(platform::ini::readTextFile(dir / "fifo.ini").ok);
}

// After each replacement nothing but the files themselves is left in the folders.
static std::ptrdiff_t entriesIn(const std::string& folder)
{
    // The default-constructed iterator is the end. Folders and links count as entries, but "." and
    // ".." are skipped by the iterator.
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST(IniFileOnDisk, ReplacesTheWholeFile)
{
    TempDir dir;
    const std::string path = dir / "a.ini";
    ASSERT_TRUE(platform::ini::writeFileAtomically(path, "first, and longer\n"));
    EXPECT_EQ(readAll(path), "first, and longer\n");
    // The second text is shorter, 7 bytes after 18, so writing over the old bytes without
    // truncating would leave a tail behind.
    ASSERT_TRUE(platform::ini::writeFileAtomically(path, "second\n"));
    EXPECT_EQ(readAll(path), "second\n");
    EXPECT_EQ(entriesIn(dir.path()), 1);
}

TEST(IniFileOnDisk, ReplacementKeepsTheFileMode)
{
    TempDir dir;
    const std::string path = dir / "a.ini";
    ASSERT_TRUE(platform::ini::writeFileAtomically(path, "first\n"));
    ::chmod(path.c_str(), 0640);
    // The replacement must take its mode from the file already there: 0640 is neither the 0600
    // common for temporary files nor the 0644 that a usual umask gives.
    ASSERT_TRUE(platform::ini::writeFileAtomically(path, "second\n"));
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entriesIn(dir.path()), 1);
}

// A linked settings file (a dotfiles folder) stays linked; its target is replaced.
TEST(IniFileOnDisk, LinkedFileStaysLinkedAndItsTargetIsReplaced)
{
    TempDir dir;
    fs::create_directory(dir / "dotfiles");
    writeFile(dir / "dotfiles/real.ini", "[s]\nk=old\n");
    fs::create_symlink(dir / "dotfiles/real.ini", dir / "link.ini");
    // The list names the folders a link may lead into; here it holds the target's own folder.
    ASSERT_TRUE(platform::ini::writeFileAtomically(dir / "link.ini", "new\n", { dir / "dotfiles" }));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(readAll(dir / "dotfiles/real.ini"), "new\n");
    // The two entries are the dotfiles folder and the link.
    EXPECT_EQ(entriesIn(dir.path()), 2);
    EXPECT_EQ(entriesIn(dir / "dotfiles"), 1);
}

TEST(IniFileOnDisk, FailedWriteLeavesOldFile)
{
    TempDir dir;
    const std::string path = dir / "a.ini";
    const std::string old = "[s]\nk=the old contents, longer than the limit below\n";
    writeFile(path, old);

    // The folder is a regular file.
    writeFile(dir / "notafolder", "x");
    EXPECT_FALSE(platform::ini::writeFileAtomically(dir / "notafolder/a.ini", "x"));
    // The target is a folder.
    fs::create_directory(dir / "folder.ini");
    EXPECT_FALSE(platform::ini::writeFileAtomically(dir / "folder.ini", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));

    // A write that runs out of room half-way (as a full disk would); works as root too.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process can raise the
    // soft one again without privileges.
    tiny.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The limit allows 8 of the 4096 bytes. The result is kept and checked after the limit and the
    // handler are restored, because the limit holds for the whole process and would also hit other
    // files it writes.
    const bool written = platform::ini::writeFileAtomically(path, std::string(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readAll(path), old);
    // No half-written temporary file is left beside it.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(IniFileOnDisk, WritesThroughALinkOnlyToOwnSettingsText)
{
    TempDir dir;
    fs::create_directory(dir / "targets");
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n"
                               "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n";
    // Behind a link, the text already there decides. Blank lines, comments, headers and key=value
    // lines may be replaced, and so may an empty file, but a single line of another kind is enough
    // to refuse. The explicit length 10 in the binary case keeps the NUL and the two bytes after
    // it, which a plain literal would cut off at "k=v".
    const struct {
        const char* name;
        std::string text;
        bool writable;
    } targets[] = {
        { "settings.ini", "\xEF\xBB\xBF; mine\r\n\r\n[Sonavo settings]\r\nWindowX = 5\r\n# end\n",
            true },
        { "empty.ini", "", true },
        { "passwd", passwd, false },
        { "one-stray-line.ini", "[s]\nk=v\nnot a key line\n", false },
        { "binary.ini", std::string("[s]\nk=v\0\x01\x02", 10), false },
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        const std::string target = dir / ("targets/" + std::string(t.name));
        const std::string link = dir / (std::string(t.name) + ".link");
        writeFile(target, t.text);
        fs::create_symlink(target, link);
        // The folder passed here contains all the targets, so a refusal comes from the contents
        // and not from where the link leads.
        EXPECT_EQ(
            platform::ini::writeFileAtomically(link, "[s]\nk=new\n", { dir.path() }), t.writable);
        EXPECT_EQ(readAll(target), t.writable ? "[s]\nk=new\n" : t.text);
        EXPECT_TRUE(fs::is_symlink(link));
    }

    // Not a regular file at the end of the link, or nothing there.
    fs::create_directory(dir / "targets/folder.ini");
    ASSERT_EQ(::mkfifo((dir / "targets/fifo.ini").c_str(), 0600), 0);
    for (const char* name : { "folder.ini", "fifo.ini", "missing.ini" }) {
        SCOPED_TRACE(name);
        const std::string link = dir / (std::string(name) + ".link");
        fs::create_symlink(dir / ("targets/" + std::string(name)), link);
        // The link to missing.ini dangles, and a write through it must fail without creating the
        // target.
        EXPECT_FALSE(platform::ini::writeFileAtomically(link, "[s]\nk=new\n", { dir.path() }));
    }
    EXPECT_TRUE(fs::is_directory(dir / "targets/folder.ini"));
    EXPECT_FALSE(fs::exists(dir / "targets/missing.ini"));

    // Nothing was left beside the refused targets.
    for (const auto& e : fs::directory_iterator(dir / "targets"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A link leads only into the user's own folders: a system file of key=value lines that is the
// user's (root's, for root) is not rewritten through it, nor one reached by a second link.
TEST(IniFileOnDisk, DoesNotWriteThroughALinkOutOfTheUsersFolders)
{
    TempDir dir;
    fs::create_directories(dir / "home/dotfiles");
    fs::create_directories(dir / "etc");
    const std::string system = "NAME=\"Some OS\"\nID=some\n";
    writeFile(dir / "etc/os-release", system);
    writeFile(dir / "home/dotfiles/real.ini", "[s]\nk=old\n");
    // This link lies inside home but leads out of it, which gives "twice.ini" below its second
    // step.
    fs::create_symlink(dir / "etc/os-release", dir / "home/dotfiles/via.ini");
    // For "twice.ini" the first step stays within home and the second ends in etc, so the final
    // target has to be judged, not the first one.
    const struct {
        const char* link;
        std::string target;
        bool writable;
    } cases[] = {
        { "out.ini", dir / "etc/os-release", false },
        { "twice.ini", dir / "home/dotfiles/via.ini", false },
        { "in.ini", dir / "home/dotfiles/real.ini", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = dir / ("home/" + std::string(c.link));
        fs::create_symlink(c.target, link);
        EXPECT_EQ(platform::ini::writeFileAtomically(link, "[s]\nk=new\n",
                      { dir / "home" }),
            c.writable);
    }
    EXPECT_EQ(readAll(dir / "etc/os-release"), system);
    EXPECT_EQ(readAll(dir / "home/dotfiles/real.ini"), "[s]\nk=new\n");
    // Without any folder of the user's named, no link is written through.
    EXPECT_FALSE(platform::ini::writeFileAtomically(dir / "home/in.ini", "[s]\nk=x\n"));
    for (const auto& e : fs::directory_iterator(dir / "etc"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Run as root, a settings file linked to a file of another user (here one the test makes and
// gives away, never a real system file) must not be rewritten even though root could.
TEST(IniFileOnDisk, DoesNotWriteThroughALinkToAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file owned by someone else";
    TempDir dir;
    const std::string target = dir / "other.ini";
    writeFile(target, "[Sonavo settings]\nWindowX=1\n");
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    fs::create_symlink(target, dir / "Sonavo.ini");
    EXPECT_FALSE(platform::ini::writeFileAtomically(dir / "Sonavo.ini", "[s]\nk=new\n"));
    EXPECT_EQ(readAll(target), "[Sonavo settings]\nWindowX=1\n");
    struct stat st { };
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
}

namespace {

// The id of a process that has ended (and been reaped), for temporary files left by a kill.
pid_t endedProcessId()
{
    const pid_t child = ::fork();
    // The child leaves through _exit, so it does not run the exit handlers or flush the buffered
    // output it shares with the test process. The wait then reaps it, since a zombie would still
    // hold its id.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

TEST(IniFileOnDisk, NextWriteRemovesTemporaryFilesOfEndedProcesses)
{
    TempDir dir;
    const std::string path = dir / "Sonavo.ini";
    writeFile(path, "[s]\nk=old\n");
    const std::string ended = std::to_string(endedProcessId());
    // The parent serves as another process that is still running.
    const std::string alive = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());

    // A name is removed when it is the target's name, ".tmp-", the id of an ended process, "-" and
    // a number, with nothing after it. If the ended id were 4242, "Sonavo.ini.tmp-4242-17" would
    // go, while "Sonavo.ini.tmp-4242" has no number, "Sonavo.ini.tmp--0" has no id, and the
    // "Other.ini" name belongs to a different file.
    const struct {
        std::string name;
        bool removed;
    } files[] = {
        { "Sonavo.ini.tmp-" + ended + "-0", true },
        { "Sonavo.ini.tmp-" + ended + "-17", true },
        { "Sonavo.ini.tmp-" + alive + "-0", false }, // a running instance is writing it
        { "Sonavo.ini.tmp-" + own + "-99", false },
        { "Sonavo.ini.tmp-" + ended + "-0.bak", false }, // not of our naming
        { "Sonavo.ini.tmp-" + ended, false },
        { "Sonavo.ini.tmp--0", false },
        { "Other.ini.tmp-" + ended + "-0", false },
    };
    for (const auto& f : files)
        writeFile(dir / f.name, "[s]\nk=partial");
    // Same naming but a folder, and one that another process is still writing (its lock is
    // held here), which can happen when its id is not visible from this process.
    fs::create_directory(dir / ("Sonavo.ini.tmp-" + ended + "-2"));
    const std::string lockedName = "Sonavo.ini.tmp-" + ended + "-3";
    writeFile(dir / lockedName, "[s]\nk=partial");
    // An flock lock belongs to the open file description, so a second open of this file conflicts
    // with it even within one process. That lets the test itself play the other writer, and a
    // read-only descriptor is enough for an exclusive lock.
    const int lockedFd = ::open((dir / lockedName).c_str(), O_RDONLY);
    ASSERT_GE(lockedFd, 0);
    ASSERT_EQ(::flock(lockedFd, LOCK_EX), 0);

    // The lock must be held until this call returns, so the descriptor is closed after it.
    ASSERT_TRUE(platform::ini::writeFileAtomically(path, "[s]\nk=new\n"));
    ::close(lockedFd);

    EXPECT_EQ(readAll(path), "[s]\nk=new\n");
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(dir / f.name), !f.removed) << f.name;
    EXPECT_TRUE(fs::is_directory(dir / ("Sonavo.ini.tmp-" + ended + "-2")));
    EXPECT_TRUE(fs::exists(dir / lockedName));
}

TEST(IniFileOnDisk, FailedWriteRemovesNoTemporaryFiles)
{
    TempDir dir;
    const std::string stale = dir / ("Sonavo.ini.tmp-" + std::to_string(endedProcessId()) + "-0");
    writeFile(stale, "partial");
    // A folder in the target's place makes the write fail.
    fs::create_directory(dir / "Sonavo.ini");
    EXPECT_FALSE(platform::ini::writeFileAtomically(dir / "Sonavo.ini", "[s]\nk=new\n"));
    // This name would be removed by a successful write, so its survival shows that a failed one
    // does not clean up.
    EXPECT_TRUE(fs::exists(stale));
}

TEST(IniFileOnDisk, TemporaryFilesBesideALinkedTargetAreCleanedThere)
{
    TempDir dir;
    fs::create_directory(dir / "dotfiles");
    writeFile(dir / "dotfiles/real.ini", "[s]\nk=old\n");
    fs::create_symlink(dir / "dotfiles/real.ini", dir / "Sonavo.ini");
    const std::string ended = std::to_string(endedProcessId());
    // The two leftovers differ in folder and base name: one is named after the link's target, the
    // other after the link. Temporary files are named after the resolved target, so the first is
    // the one to go.
    writeFile(dir / ("dotfiles/real.ini.tmp-" + ended + "-0"), "partial");
    writeFile(dir / ("Sonavo.ini.tmp-" + ended + "-0"), "partial");

    ASSERT_TRUE(
        platform::ini::writeFileAtomically(dir / "Sonavo.ini", "[s]\nk=new\n", { dir.path() }));
    EXPECT_FALSE(fs::exists(dir / ("dotfiles/real.ini.tmp-" + ended + "-0")));
    // The link's own folder holds no temporary file of this write's naming.
    EXPECT_TRUE(fs::exists(dir / ("Sonavo.ini.tmp-" + ended + "-0")));
}
