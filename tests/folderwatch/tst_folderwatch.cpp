// The folder watcher and the list refresh: changes on disk are reported (how soon is the
// benchmark's to show), the list then matches a fresh scan, and the rows that were current or
// loaded follow their files without the list announcing a row change (which would start playback).

#include "folderwatch/FolderFollow.h"
#include "folderwatch/FolderWatcher.h"
#include "folderwatch/ListRefresh.h"
#include "playback/Player.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

struct Listed {
    std::vector<std::string> paths;
    QStringList texts;
    friend bool operator==(const Listed&, const Listed&) = default;
};

Listed listed(const QListWidget& list)
{
    Listed out;
    for (int row = 0; row < list.count(); ++row) {
        const SoundEntry* entry = entryOfRow(&list, row);
        out.paths.push_back(entry ? entry->fullPath : std::string());
        out.texts.push_back(list.item(row)->text());
    }
    return out;
}

// What a fill from scratch shows now.
Listed freshScan(const ScanRules& rules)
{
    QListWidget list;
    SoundEntries items;
    fillSoundList(&list, items, rules.baseDir, rules.subfolders, rules.sorted, rules.wallpaper);
    return listed(list);
}

// A watcher on a folder, and the reports it has given.
struct Watched {
    Watched(const std::string& folder, bool subfolders) { watcher.watch(folder, subfolders); }
    FolderWatcher watcher;
    QSignalSpy reports { &watcher, &FolderWatcher::folderChanged };
};

} // namespace

class FolderWatchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::TempDir> m_dir;
    std::string m_base; // ends with "/"

    void touch(const std::string& relative)
    {
        fs::create_directories(fs::path(m_base + relative).parent_path());
        std::ofstream(m_base + relative, std::ios::binary) << "RIFF";
    }

    // A change written "create NAME", "remove NAME" or "rename NAME" (to `newName`).
    static void touch_at(const std::string& path) { std::ofstream(path).put('x'); }

    // "create x", "remove x", or "rename x" (to newName, or to the third word when given).
    void makeChange(const QString& change, const std::string& newName)
    {
        const QStringList words = change.split(' ');
        const std::string name = words[1].toStdString();
        if (words[0] == "create")
            touch(name);
        else if (words[0] == "remove")
            fs::remove(m_base + name);
        else
            fs::rename(
                m_base + name, m_base + (words.size() > 2 ? words[2].toStdString() : newName));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<testsupport::TempDir>("sonavo-watch");
        m_base = *m_dir / "Sounds/";
        fs::create_directory(m_base);
        touch("b.wav");
        touch("d.mid");
        touch("f.wav");
        touch("Sub/g.wav");
    }
    void cleanup() { m_dir.reset(); }

    void changeIsReported_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<bool>("reported");
        QTest::newRow("file created") << "create a.wav" << false << true;
        QTest::newRow("file removed") << "remove d.mid" << false << true;
        QTest::newRow("file renamed") << "rename b.wav" << false << true;
        QTest::newRow("not a sound") << "create notes.txt" << false << true;
        QTest::newRow("in a subfolder") << "create Sub/h.wav" << true << true;
        QTest::newRow("in a subfolder not listed") << "create Sub/h.wav" << false << false;
        QTest::newRow("in a hidden subfolder") << "create .cache/h.wav" << true << false;
    }
    void changeIsReported()
    {
        QFETCH(QString, change);
        QFETCH(bool, subfolders);
        QFETCH(bool, reported);
        fs::create_directory(m_base + ".cache");

        Watched watched(m_base, subfolders);
        makeChange(change, "renamed.wav");

        if (reported) {
            QTRY_COMPARE(watched.reports.count(), 1);
        } else {
            QTest::qWait(3 * FolderWatcher::kSettleMs);
            QCOMPARE(watched.reports.count(), 0);
        }
    }

    // The listed folder itself renamed: the watch follows it and says where it went; removed:
    // it is reported as a change, whose scan then finds nothing.
    void listedFolderIsFollowedOrReportedGone()
    {
        Watched watched(m_base, false);
        QSignalSpy moves(&watched.watcher, &FolderWatcher::folderMoved);
        const std::string moved = *m_dir / "Moved/";
        fs::rename(m_base, *m_dir / "Moved");
        QTRY_COMPARE(moves.count(), 1);
        QCOMPARE(moves.first().first().value<std::string>(), moved);
        // Watched at its new place.
        touch_at(moved + "new.wav");
        QTRY_COMPARE(watched.reports.count(), 1);

        fs::remove_all(*m_dir / "Moved");
        QTRY_VERIFY(watched.reports.count() >= 2);
        QCOMPARE(moves.count(), 1);
    }

    void burstGivesOneReport()
    {
        Watched watched(m_base, false);
        for (int i = 0; i < 200; ++i)
            touch("copy" + std::to_string(i) + ".wav");
        QTRY_COMPARE(watched.reports.count(), 1);
        QTest::qWait(3 * FolderWatcher::kSettleMs);
        QCOMPARE(watched.reports.count(), 1);
    }

    void newSubfolderIsWatchedAfterTheReport()
    {
        Watched watched(m_base, true);
        fs::create_directories(m_base + "New/Deeper");
        QTRY_COMPARE(watched.reports.count(), 1);
        touch("New/Deeper/x.wav");
        QTRY_COMPARE(watched.reports.count(), 2);
    }

    void watchedFoldersFollowTheScanRules()
    {
        fs::create_directories(m_base + ".hidden/Inner");
        fs::create_directories(m_base + "Sub/Inner");
        // A link back up the tree: the scan enters the tree once, and so does the watch.
        fs::create_directory_symlink(m_base, m_base + "Sub/Inner/Up");
        FolderWatcher watcher;
        watcher.watch(m_base, true);
        const std::vector<std::string> expected { m_base, m_base + "Sub/", m_base + "Sub/Inner/" };
        QCOMPARE(watcher.watchedFolders(), expected);
        watcher.watch(m_base, false);
        QCOMPARE(watcher.watchedFolders(), std::vector<std::string> { m_base });
        watcher.watch(m_base + "Missing/", true);
        QVERIFY(watcher.watchedFolders().empty());
    }

    void stoppedWatcherIsSilent()
    {
        Watched watched(m_base, false);
        touch("a.wav");
        watched.watcher.stop(); // a change already seen is dropped too
        QTest::qWait(3 * FolderWatcher::kSettleMs);
        QCOMPARE(watched.reports.count(), 0);
    }

    void refreshMatchesAFreshScan_data()
    {
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<bool>("wallpaper");
        QTest::newRow("folder order") << false << false << false;
        QTest::newRow("sorted") << false << true << false;
        QTest::newRow("subfolders, sorted") << true << true << false;
        QTest::newRow("wallpaper padding") << true << false << true;
    }
    void refreshMatchesAFreshScan()
    {
        QFETCH(bool, subfolders);
        QFETCH(bool, sorted);
        QFETCH(bool, wallpaper);
        const ScanRules rules { m_base, subfolders, sorted, wallpaper };
        QListWidget list;
        SoundEntries items;
        fillSoundList(&list, items, m_base, subfolders, sorted, wallpaper);
        int32_t loaded = -1;

        QVERIFY(!refreshSoundList(&list, items, rules, loaded));

        touch("a.wav");
        touch("Sub/c.MID");
        fs::remove(m_base + "d.mid");
        fs::rename(m_base + "f.wav", m_base + "e.wav");
        QVERIFY(refreshSoundList(&list, items, rules, loaded));
        QCOMPARE(listed(list), freshScan(rules));
        QCOMPARE(items.size(), std::size_t(subfolders ? 5 : 3));
    }

    void unchangedFolderLeavesTheListAlone()
    {
        const ScanRules rules { m_base, true, false, false };
        QListWidget list;
        SoundEntries items;
        fillSoundList(&list, items, m_base, true, false, false);
        QListWidgetItem* const firstRow = list.item(0);
        const SoundEntry* const firstEntry = items.front().get();
        touch("notes.txt");
        int32_t loaded = 0;
        QVERIFY(!refreshSoundList(&list, items, rules, loaded));
        QCOMPARE(list.item(0), firstRow);
        QCOMPARE(items.front().get(), firstEntry);
        QCOMPARE(loaded, 0);
    }

    void currentAndLoadedRowsFollowTheirFiles_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("currentAfter"); // row of the current file after, -1 gone
        QTest::addColumn<int>("loadedAfter");
        // Sorted list: b d f; row 1 (d.mid) is current, row 2 (f.wav) loaded. A renamed file
        // keeps its rows under its new name; one renamed into another kind is another sound.
        QTest::newRow("row added above") << "create a.wav" << 2 << 3;
        QTest::newRow("row removed above") << "remove b.wav" << 0 << 1;
        QTest::newRow("loaded file removed") << "remove f.wav" << 1 << -1;
        QTest::newRow("current file renamed") << "rename d.mid" << 2 << 1;
        QTest::newRow("loaded file renamed") << "rename f.wav a.wav" << 2 << 0;
        QTest::newRow("loaded file renamed to another kind") << "rename f.wav zz.mid" << 1 << -1;
    }
    void currentAndLoadedRowsFollowTheirFiles()
    {
        QFETCH(QString, change);
        QFETCH(int, currentAfter);
        QFETCH(int, loadedAfter);
        const ScanRules rules { m_base, false, true, false };
        QListWidget list;
        SoundEntries items;
        fillSoundList(&list, items, m_base, false, true, false);
        list.setCurrentRow(1);
        int32_t loaded = 2;
        QSignalSpy rowChanges(&list, &QListWidget::currentRowChanged);

        makeChange(change, "zz.mid");
        QVERIFY(refreshSoundList(&list, items, rules, loaded));

        QCOMPARE(list.currentRow(), currentAfter);
        QCOMPARE(loaded, loadedAfter);
        QCOMPARE(rowChanges.count(), 0);
    }

    // Through the watch and the scan off the UI thread: the list comes to what a fresh scan
    // shows, the current and loaded rows on their files, without a row change announced.
    void followedFolderAppliesItsScan()
    {
        const ScanRules rules { m_base, false, true, false };
        QListWidget list;
        SoundEntries items;
        fillSoundList(&list, items, m_base, false, true, false);
        Player player({ .mediaLayerOnly = false, .baseDir = m_base });
        list.setCurrentRow(1); // d.mid
        player.setLoadedRow(2); // f.wav
        FolderFollow follow(&list, items, rules, player);
        follow.start();
        QSignalSpy rowChanges(&list, &QListWidget::currentRowChanged);

        touch("a.wav");
        fs::rename(m_base + "f.wav", m_base + "c.wav");
        QTRY_COMPARE(listed(list), freshScan(rules));
        // a b c d: the renamed loaded file and the current one keep their rows' files.
        QCOMPARE(list.currentRow(), 3);
        QCOMPARE(player.state().loadedRow, 2);
        QCOMPARE(rowChanges.count(), 0);

        // Dropped once the watch stops: the list stays as it was.
        touch("e.wav");
        follow.stop();
        QTest::qWait(3 * FolderWatcher::kSettleMs);
        QCOMPARE(list.count(), 4);
    }

    // The rows kept are a common subsequence as long as any, for a few edits and for many,
    // with filler rows (0) at the ends.
    void keptRowsAreALongestCommonSubsequence_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("edits");
        QTest::newRow("one edit") << 200 << 1;
        QTest::newRow("a few") << 200 << 10;
        QTest::newRow("many") << 300 << 150;
        QTest::newRow("all new") << 50 << 1000;
    }
    void keptRowsAreALongestCommonSubsequence()
    {
        QFETCH(int, rows);
        QFETCH(int, edits);
        for (unsigned seed = 1; seed <= 20; ++seed) {
            std::mt19937 random(seed);
            RowHashes before;
            for (int i = 0; i < rows; ++i)
                before.push_back(std::uint64_t(i + 1));
            RowHashes after = before;
            std::uint64_t fresh = 100000;
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = random() % (after.size() + 1);
                switch (random() % 3) {
                case 0: // a file added
                    after.insert(after.begin() + long(at), ++fresh);
                    break;
                case 1: // removed
                    if (at < after.size())
                        after.erase(after.begin() + long(at));
                    break;
                default: // moved elsewhere (renamed)
                    if (at < after.size()) {
                        const std::uint64_t moved = after[at];
                        after.erase(after.begin() + long(at));
                        after.insert(after.begin() + long(random() % (after.size() + 1)), moved);
                    }
                }
            }
            if (edits >= rows)
                for (auto& h : after)
                    h += 500000; // nothing in common
            before.resize(before.size() + random() % 3, 0); // fillers
            after.resize(after.size() + random() % 3, 0);

            const std::vector<int> from = keptRows(before, after);
            QCOMPARE(from.size(), after.size());
            int kept = 0, last = -1;
            for (std::size_t j = 0; j < from.size(); ++j) {
                if (from[j] < 0)
                    continue;
                QVERIFY(from[j] > last);
                QCOMPARE(before[std::size_t(from[j])], after[j]);
                last = from[j];
                ++kept;
            }
            // The longest common subsequence by the textbook table; fillers match fillers
            // only at the common end, so the table counts them there alone.
            std::size_t tail = 0;
            while (tail < before.size() && tail < after.size()
                && before[before.size() - 1 - tail] == 0 && after[after.size() - 1 - tail] == 0)
                ++tail;
            const std::size_t n = before.size() - tail, m = after.size() - tail;
            std::vector<std::vector<int>> table(n + 1, std::vector<int>(m + 1, 0));
            for (std::size_t i = 1; i <= n; ++i)
                for (std::size_t j = 1; j <= m; ++j)
                    table[i][j] = before[i - 1] != 0 && before[i - 1] == after[j - 1]
                        ? table[i - 1][j - 1] + 1
                        : std::max(table[i - 1][j], table[i][j - 1]);
            QCOMPARE(kept, table[n][m] + int(tail));
        }
    }

    void topRowStaysAtTheTop()
    {
        for (int i = 0; i < 60; ++i)
            touch("n" + QString::number(i).rightJustified(2, '0').toStdString() + ".wav");
        const ScanRules rules { m_base, false, true, false };
        QListWidget list;
        list.resize(200, 150);
        list.show();
        SoundEntries items;
        fillSoundList(&list, items, m_base, false, true, false);
        list.scrollToItem(list.item(30), QAbstractItemView::PositionAtTop);
        const QString top = list.item(list.indexAt(QPoint(0, 0)).row())->text();
        touch("a.wav");
        int32_t loaded = -1;
        QVERIFY(refreshSoundList(&list, items, rules, loaded));
        QCOMPARE(list.item(list.indexAt(QPoint(0, 0)).row())->text(), top);
    }
};

QTEST_MAIN(FolderWatchTest)
#include "tst_folderwatch.moc"
