/*
 * Checks the helpers for reading files and folders and for owning a file descriptor, against real
 * files on disk. Tests that need files build them in a TempDir of their own, so they share no
 * state. One rule runs through them: what cannot be read as asked comes back as a result value
 * with nothing read, and must not block. Where cases sit in a table, SCOPED_TRACE names the row
 * that failed.
 */
#include "platform/files/DirListing.h"
#include "platform/files/FileReader.h"
#include "platform/files/ReadWholeFile.h"
#include "platform/files/UniqueFd.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::TempDir;
using platform::files::FileReader;

namespace {


void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(FileReader, OpenResults)
{
    TempDir dir;
    // The length is given because the literal holds a zero byte; without it the string would end
    // after the four letters instead of at 7 bytes.
    writeFile(dir / "data.bin", std::string("RIFF\0\x01\x02", 7));
    writeFile(dir / "empty.wav", "");
    fs::create_directory(dir / "folder.wav");
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    fs::create_symlink(dir / "data.bin", dir / "link.wav");
    fs::create_symlink(dir / "nowhere", dir / "dangling.wav");

    const struct {
        std::string name;
        FileReader::Result expected;
    } cases[] = {
        { "data.bin", FileReader::Result::Ok },
        { "link.wav", FileReader::Result::Ok },
        { "empty.wav", FileReader::Result::Empty },
        { "missing.wav", FileReader::Result::CannotOpen },
        { "folder.wav", FileReader::Result::CannotOpen },
        { "fifo.wav", FileReader::Result::CannotOpen }, // must return, not wait for a writer
        { "dangling.wav", FileReader::Result::CannotOpen },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileReader file;
        EXPECT_EQ(file.open(dir / c.name), c.expected);
        char bytes[7] = {};
        if (c.expected == FileReader::Result::Ok) {
            ASSERT_EQ(file.size(), 7u);
            ASSERT_TRUE(file.readAt(0, bytes, 7));
            EXPECT_EQ(std::string(bytes, 7), std::string("RIFF\0\x01\x02", 7));
        } else {
            // An empty file and a refused one look alike from here on: size 0, and not even one
            // byte to read. The result of open is what tells them apart.
            EXPECT_EQ(file.size(), 0u);
            EXPECT_FALSE(file.readAt(0, bytes, 1));
        }
    }
    EXPECT_EQ(FileReader().open(""), FileReader::Result::CannotOpen);
}

TEST(FileReader, ReadsPastTheEndFailAndReopenFailureCloses)
{
    TempDir dir;
    writeFile(dir / "a.wav", "abcdef");
    FileReader reader;
    ASSERT_EQ(reader.open(dir / "a.wav"), FileReader::Result::Ok);
    char bytes[6] = {};
    // 2 + 4 = 6 stops exactly at the end of the file and is allowed. 3 + 4 = 7 below is not, and
    // the whole read fails though three bytes are there.
    EXPECT_TRUE(reader.readAt(2, bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "cdef");
    EXPECT_FALSE(reader.readAt(3, bytes, 4)); // one byte short of the end

    // A file cut after opening is a failed read, not a fault.
    fs::resize_file(dir / "a.wav", 2);
    EXPECT_FALSE(reader.readAt(0, bytes, 6));

    // The same reader is used again: a failed open must also let go of a.wav, or its size and
    // bytes would pass for the missing file's.
    EXPECT_EQ(reader.open(dir / "missing.wav"), FileReader::Result::CannotOpen);
    EXPECT_EQ(reader.size(), 0u);
    EXPECT_FALSE(reader.readAt(0, bytes, 1));
}

TEST(DirListing, ClassifiesEntriesAndSkipsSpecialFiles)
{
    TempDir dir;
    const std::string root = dir / "list";
    fs::create_directory(root);
    writeFile(root + "/file.wav", "x");
    writeFile(root + "/.hidden", "x");
    fs::create_directory(root + "/sub");
    fs::create_symlink(root + "/file.wav", root + "/filelink");
    fs::create_symlink(root + "/sub", root + "/dirlink");
    fs::create_symlink(root + "/gone", root + "/dangling");
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    // A socket bound by path; short relative name keeps sun_path small.
    {
        const std::string cwd = fs::current_path();
        fs::current_path(root);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, "sock");
        // bind is what makes the entry in the folder, and it stays after the descriptor is closed,
        // so the listing does meet a socket.
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(s);
        fs::current_path(cwd);
    }

    // With and without a trailing "/".
    for (const std::string& path : { root, root + "/" }) {
        const auto listing = platform::files::listDirectory(path);
        ASSERT_TRUE(listing.ok);
        std::map<std::string, bool> seen; // name -> is directory
        for (const auto& e : listing.entries) {
            // emplace reports false for a name already there, so an entry listed twice is caught,
            // which the map alone would hide.
            EXPECT_TRUE(seen.emplace(e.name, e.isDirectory).second) << e.name;
            EXPECT_EQ(e.isHidden(), e.name == ".hidden");
        }
        // Links count as what they lead to. The dangling link, the FIFO and the socket must be
        // absent, while the hidden file is listed and merely marked.
        const std::map<std::string, bool> expected = {
            { "file.wav", false },
            { ".hidden", false },
            { "sub", true },
            { "filelink", false },
            { "dirlink", true },
        };
        EXPECT_EQ(seen, expected);

        struct stat st { };
        ASSERT_EQ(::stat(root.c_str(), &st), 0);
        EXPECT_EQ(listing.id.device, static_cast<std::uint64_t>(st.st_dev));
        EXPECT_EQ(listing.id.inode, static_cast<std::uint64_t>(st.st_ino));
    }
    // A link to a folder leads to the same identity, which is what ends link loops.
    EXPECT_EQ(platform::files::listDirectory(root + "/dirlink").id,
        platform::files::listDirectory(root + "/sub").id);
}

TEST(DirListing, UnreadableTargetsGiveNothing)
{
    TempDir dir;
    writeFile(dir / "plain", "x");
    for (const std::string& path : { dir / "missing", dir / "plain", std::string() }) {
        const auto listing = platform::files::listDirectory(path);
        EXPECT_FALSE(listing.ok) << path;
        EXPECT_TRUE(listing.entries.empty());
    }
}

TEST(ReadWholeFile, ReadsRegularFilesOnlyAndRefusesTooLarge)
{
    using platform::files::ReadWholeResult;
    TempDir dir;
    writeFile(dir / "song.mid", std::string("MThd\0\0\0\x06", 8));
    writeFile(dir / "empty.mid", "");
    fs::create_directory(dir / "folder.mid");
    // Opened for reading with no writer, a FIFO would block a plain open forever.
    ASSERT_EQ(::mkfifo((dir / "fifo.mid").c_str(), 0600), 0);
    // The limit itself is allowed: 8 bytes pass with a limit of 8 and are TooLarge with 7. An
    // empty file is Ok here, where FileReader calls it Empty. A result other than Ok leaves the
    // vector empty.
    const struct {
        const char* name;
        std::size_t maxBytes;
        ReadWholeResult result;
        std::size_t size;
    } cases[] = {
        { "song.mid", 8, ReadWholeResult::Ok, 8 },
        { "song.mid", 7, ReadWholeResult::TooLarge, 0 },
        { "empty.mid", 8, ReadWholeResult::Ok, 0 },
        { "missing.mid", 8, ReadWholeResult::CannotOpen, 0 },
        { "folder.mid", 8, ReadWholeResult::CannotOpen, 0 },
        { "fifo.mid", 8, ReadWholeResult::CannotOpen, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " max " + std::to_string(c.maxBytes));
        std::vector<unsigned char> bytes;
        EXPECT_EQ(platform::files::readWholeFile(dir / c.name, bytes, c.maxBytes), c.result);
        EXPECT_EQ(bytes.size(), c.size);
    }
}

TEST(UniqueFd, ClosesOnceWhereverOwnershipEnds)
{
    using platform::files::UniqueFd;
    // fcntl fails on a closed descriptor. Numbers are reused, so each check has to come before
    // anything else opens one.
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int readEnd = pipeFds[0];
    {
        // The two are destroyed in reverse order: second closes the descriptor, then first, left
        // empty by the move, must not close it again.
        UniqueFd first(readEnd);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), readEnd);
        EXPECT_TRUE(isOpen(readEnd)); // the moved-from owner closed nothing
    }
    EXPECT_FALSE(isOpen(readEnd));

    UniqueFd writeEnd(pipeFds[1]);
    EXPECT_TRUE(writeEnd.close());
    EXPECT_FALSE(isOpen(pipeFds[1]));
    EXPECT_TRUE(writeEnd.close()); // nothing left to close

    // A copy of stdin, so that closing it leaves the real one alone. After release the test owns
    // the number and closes it itself.
    UniqueFd handedOn(::dup(STDIN_FILENO));
    const int fd = handedOn.release();
    EXPECT_FALSE(handedOn);
    EXPECT_TRUE(isOpen(fd)); // released, not closed
    ::close(fd);
}
