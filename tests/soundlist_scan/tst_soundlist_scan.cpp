/*
 * Fills a QListWidget from real files in a temporary folder and checks which sounds are listed, in
 * what order and with what text. A test lays out files, folders and links under the base folder,
 * then calls the fixture's fill, which runs the scan and reads the rows back from the widget.
 * Expected orders are worked out separately, from a readdir walk or from a stable sort of the
 * unsorted scan. The widget and the entries are shared by the fills within one test, so results
 * needed later are copied out before the next fill.
 */
#include "platform/files/FileReader.h"
#include "soundlist/SoundScan.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(m_base); }

    // The relative path is appended to m_base as it stands, which works because m_base ends in a
    // slash. The four default bytes are no complete WAV file; the tests expect such files to be
    // listed all the same, so listing goes by name and file type, not content.
    void file(const std::string& relative, const std::string& bytes = "RIFF")
    {
        fs::create_directories(fs::path(m_base + relative).parent_path());
        std::ofstream(m_base + relative, std::ios::binary) << bytes;
    }
    void folder(const std::string& relative) { fs::create_directories(m_base + relative); }

    struct Row {
        std::string text; // UTF-8
        // Borrowed from the list's entries, and null for a filler row.
        const SoundEntry* entry;
    };
    // An empty baseDir stands for m_base. Rows are read through the widget and entryOfRow rather
    // than from m_items, so the link between a row and its entry is tested too.
    std::vector<Row> fill(
        bool subdirs, bool sorted = false, bool wallpaper = false, const std::string& baseDir = {})
    {
        fillSoundList(
            &m_list, m_items, baseDir.empty() ? m_base : baseDir, subdirs, sorted, wallpaper);
        std::vector<Row> rows;
        for (int i = 0; i < m_list.count(); ++i)
            rows.push_back({ m_list.item(i)->text().toStdString(), entryOfRow(&m_list, i) });
        return rows;
    }

    // file name -> (row text, kind), for rows with entries.
    static std::map<std::string, std::pair<std::string, int>> byPath(const std::vector<Row>& rows)
    {
        // Keyed by path, so a file listed twice would collapse into one; callers that care compare
        // the row counts as well.
        std::map<std::string, std::pair<std::string, int>> out;
        for (const Row& r : rows) {
            if (r.entry)
                out[r.entry->fullPath] = { r.text, int(r.entry->kind) };
        }
        return out;
    }

    // The folder's names in the file system's own order, as an independent oracle.
    static std::vector<std::string> readdirOrder(const std::string& path)
    {
        std::vector<std::string> names;
        DIR* d = ::opendir(path.c_str());
        while (const dirent* e = ::readdir(d))
            names.push_back(e->d_name);
        ::closedir(d);
        return names;
    }

    // The declaration order matters: m_root is initialised from m_dir, and m_base from m_root.
    testsupport::TempDir m_dir { "sonavo-scan" };
    std::string m_root = m_dir.path();
    std::string m_base = m_root + "/Sounds/";
    QListWidget m_list;
    SoundEntries m_items;
};

} // namespace

TEST_F(ScanTest, WhichFilesAreListed)
{
    // Needs a case-sensitive file system, since "x.mid" and "X.MID" must be two files. Names
    // starting with a dot are expected to be left out, ".wav" included.
    for (const char* name :
        { "song.wav", "SONG.Wav", "x.mid", "my.song.wav", ".wav", "X.MID", "song.wave", "song.midi",
            "song.rmi", "noext", "wav", "mid.", "a.wav.txt", ".hidden.wav" })
        file(name);
    // A folder whose name ends like a sound must not become a row, yet a scan with subfolders must
    // still enter it.
    folder("x.wav");
    file("x.wav/inner.wav");
    file(".hiddendir/h.wav");
    file("real/target.mid");
    fs::create_symlink(m_base + "song.wav", m_base + "alias.wav");
    fs::create_symlink(m_base + "nowhere.wav", m_base + "dangling.wav");
    // A named pipe has a fitting name but is no regular file; opening one to read can block until
    // a writer appears.
    ASSERT_EQ(::mkfifo((m_base + "pipe.wav").c_str(), 0600), 0);

    // Only the last extension is cut from the text, so "my.song.wav" reads "my.song". A link to a
    // file is listed under the link's own name. Kind 0 is WAV and 1 is MIDI.
    const std::map<std::string, std::pair<std::string, int>> top = {
        { m_base + "song.wav", { "song", 0 } },
        { m_base + "SONG.Wav", { "SONG", 0 } },
        { m_base + "x.mid", { "x", 1 } },
        { m_base + "X.MID", { "X", 1 } },
        { m_base + "my.song.wav", { "my.song", 0 } },
        { m_base + "alias.wav", { "alias", 0 } },
    };
    const auto flat = fill(false);
    EXPECT_EQ(byPath(flat), top);
    EXPECT_EQ(m_items.size(), top.size());
    EXPECT_EQ(flat.size(), top.size()); // no filler rows without the wallpaper

    // The file in ".hiddendir" stays out here too: hidden folders are not entered.
    auto deep = top;
    deep[m_base + "x.wav/inner.wav"] = { "inner", 0 };
    deep[m_base + "real/target.mid"] = { "target", 1 };
    EXPECT_EQ(byPath(fill(true)), deep);

    // A second fill starts from an empty list.
    EXPECT_EQ(byPath(fill(false)), top);
}

TEST_F(ScanTest, ScanOrderIsDepthFirstInFileSystemOrder)
{
    for (const char* name :
        { "a.wav", "b.mid", "c.wav", "sub/d.wav", "sub/e.wav", "sub/deeper/f.mid" })
        file(name);

    // Expected: each folder in readdir order, a subfolder's files where it was met.
    std::vector<std::string> expected;
    // Folder paths keep their trailing slash, so that the joined strings equal fullPath exactly.
    const std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        for (const std::string& name : readdirOrder(folder)) {
            // Following these two would make the walk recurse without end.
            if (name == "." || name == "..")
                continue;
            if (fs::is_directory(folder + name))
                walk(folder + name + "/");
            else
                expected.push_back(folder + name);
        }
    };
    walk(m_base);

    std::vector<std::string> paths;
    for (const Row& r : fill(true))
        paths.push_back(r.entry->fullPath);
    EXPECT_EQ(paths, expected);
    // entries keeps the same scan order.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        EXPECT_EQ(m_items[i]->fullPath, expected[i]);
}

TEST_F(ScanTest, SortedAcrossFoldersIgnoringCase)
{
    for (const char* name : { "b.wav", "Cymbal.wav", "sub/a.mid", "sub/B.wav", "sub/deep/alpha.wav",
             "sub/Same.wav", "same.wav" })
        file(name);
    const auto rows = fill(true, true);
    std::vector<std::string> texts;
    for (const Row& r : rows) {
        texts.push_back(r.text);
        // Each row still plays its own file.
        ASSERT_NE(r.entry, nullptr);
        const std::string name = fs::path(r.entry->fullPath).filename().string();
        EXPECT_EQ(name.substr(0, name.rfind('.')), r.text);
    }
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0], "a");
    EXPECT_EQ(texts[1], "alpha");
    // "b" and "B" compare equal, so which comes first depends on the scan order; a set accepts
    // both.
    EXPECT_EQ(std::set<std::string>(texts.begin() + 2, texts.begin() + 4),
        (std::set<std::string> { "b", "B" }));
    EXPECT_EQ(texts[4], "Cymbal");
    EXPECT_EQ(std::set<std::string>(texts.begin() + 5, texts.end()),
        (std::set<std::string> { "same", "Same" }));
    EXPECT_FALSE(m_list.isSortingEnabled());

    // Equal names keep the scan order.
    const auto unsorted = fill(true, false);
    std::vector<std::string> scanOrderOfBs, sortedOrderOfBs;
    for (const Row& r : unsorted) {
        if (r.text == "b" || r.text == "B")
            scanOrderOfBs.push_back(r.entry->fullPath);
    }
    for (const Row& r : fill(true, true)) {
        if (r.text == "b" || r.text == "B")
            sortedOrderOfBs.push_back(r.entry->fullPath);
    }
    EXPECT_EQ(sortedOrderOfBs, scanOrderOfBs);
}

// The sorted order is QString's case-blind compare, equal names in scan order, also where
// names are not ASCII or sort between the cases ("_" lies between "Z" and "a").
TEST_F(ScanTest, SortedOrderIsTheCaseBlindCompare)
{
    // The names starting with \xf0 lie outside the basic plane, so QString holds them as surrogate
    // pairs.
    for (const char* name : { "_b.wav", "Zeta.wav", "zeta.WAV", "a_.wav", "A.wav", "a.mid",
             "ab.wav", "AB.wav", "a-b.wav", "a[.wav", "a`.wav", "Ärger.wav", "ärger.wav",
             "arger.wav", "\xc3\x9f.wav", "ss.wav", "\xe1\xba\x9e.wav", "\xc5\xbf.wav", "S.wav",
             "\xe2\x84\xaa.wav", "k.wav", "\xcf\x82.wav", "\xcf\x83.wav", "\xce\xa3.wav",
             "\xf0\x90\x90\x80.wav", "\xf0\x90\x90\xa8.wav", "\xf0\x9f\x8e\xb5.wav",
             "\xef\xbf\xbd.wav", "bad\xff.wav", "10.wav", "9.wav", "~.wav" })
        file(name);
    std::vector<Row> expected = fill(false, false);
    // The sort must be stable: names that compare equal then stay in scan order, as the list's own
    // sort is expected to leave them.
    std::stable_sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
        return QString::compare(QString::fromStdString(a.text), QString::fromStdString(b.text),
                   Qt::CaseInsensitive)
            < 0;
    });
    std::vector<std::string> want, got;
    for (const Row& r : expected)
        want.push_back(r.entry->fullPath);
    for (const Row& r : fill(false, true))
        got.push_back(r.entry->fullPath);
    EXPECT_EQ(got, want);
}

TEST_F(ScanTest, WallpaperPadsToTwentyNineRows)
{
    const struct {
        int files;
        int rows;
    } cases[] = { { 0, 29 }, { 3, 29 }, { 29, 29 }, { 40, 40 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        fs::remove_all(m_base);
        fs::create_directory(m_base);
        for (int i = 0; i < c.files; ++i)
            file("t" + std::to_string(i) + ".wav");
        const auto rows = fill(false, false, true);
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
        for (int i = 0; i < c.rows; ++i) {
            // Files come first and filler after: with 3 files, rows 0 to 2 have entries and rows 3
            // to 28 have none.
            EXPECT_EQ(rows[i].entry != nullptr, i < c.files) << i;
            if (i >= c.files) {
                EXPECT_EQ(rows[i].text, "");
            }
        }
    }
    // A missing folder lists nothing, padded all the same.
    EXPECT_EQ(fill(false, false, true, m_root + "/missing/").size(), 29u);
    EXPECT_EQ(fill(false, false, false, m_root + "/missing/").size(), 0u);
}

TEST_F(ScanTest, LinkLoopsAndRepeatedFoldersEnd)
{
    file("a/one.wav");
    file("b/two.mid");
    fs::create_directory_symlink(m_base, m_base + "a/up"); // loop back to the top
    fs::create_directory_symlink(m_base + "a", m_base + "b/again"); // same folder twice
    fs::create_directory_symlink(m_base + "b/again", m_base + "b/chain");

    const auto rows = fill(true);
    // A multiset, so that a file listed twice would show. Names are compared instead of paths
    // because "one.wav" can be reached through "a" or "b/again", depending on which folder is met
    // first.
    std::multiset<std::string> names;
    for (const Row& r : rows)
        names.insert(r.text);
    EXPECT_EQ(names, (std::multiset<std::string> { "one", "two" }));
}

TEST_F(ScanTest, NameThatIsNotUtf8StillListsAndOpens)
{
    const std::string name = "caf\xE9 \xFF.wav"; // Latin-1 bytes
    file(name, "RIFF0000WAVE");
    const auto rows = fill(false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entry->fullPath, m_base + name);
    const QString text = m_list.item(0)->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("caf")));
    // Each of the two invalid bytes becomes one replacement character. The text has therefore lost
    // the real name, and only fullPath, which keeps the raw bytes, can open the file.
    EXPECT_EQ(text.count(QChar::ReplacementCharacter), 2);

    platform::files::FileReader reader;
    EXPECT_EQ(reader.open(rows[0].entry->fullPath), platform::files::FileReader::Result::Ok);
    EXPECT_EQ(reader.size(), 12u);
}

TEST_F(ScanTest, ManyFiles)
{
    constexpr int kCount = 10000;
    for (int i = 0; i < kCount; ++i)
        std::ofstream(m_base + "sound" + std::to_string(i) + (i % 2 ? ".wav" : ".MID"));
    const auto rows = fill(false, true);
    ASSERT_EQ(rows.size(), std::size_t(kCount));
    std::set<const SoundEntry*> entries;
    for (const Row& r : rows)
        entries.insert(r.entry);
    EXPECT_EQ(entries.size(), std::size_t(kCount));
    // A single null among distinct entries would still give the full set size, so it is ruled out
    // separately.
    EXPECT_EQ(entries.count(nullptr), 0u);
}

TEST_F(ScanTest, EntryOfRowOutsideTheList)
{
    file("a.wav");
    fill(false, false, true);
    EXPECT_NE(entryOfRow(&m_list, 0), nullptr);
    EXPECT_EQ(entryOfRow(&m_list, 1), nullptr); // filler
    EXPECT_EQ(entryOfRow(&m_list, -1), nullptr);
    // One file padded to 29 rows gives rows 0 to 28, so 29 is the first past the end.
    EXPECT_EQ(entryOfRow(&m_list, 29), nullptr);
    EXPECT_EQ(entryOfRow(nullptr, 0), nullptr);
}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform while this object is constructed, so the variable is set before it;
    // the final 0 leaves a value already in the environment alone. The fixture holds a widget,
    // which needs the application to exist first.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
