// What watching a large folder costs: the process's CPU time while the watched folder is
// idle; then, for a file added, removed and renamed, the time from the change on disk to the
// list showing it, the longest the UI thread went without handling its events meanwhile, and
// the latency of clicks on the list made all through the refresh.
//   sonavo_bench_folderwatch [files=10000] [idle seconds=10] [subdir]
// "subdir" lists and watches as "/SUBDIR" does, with a few subfolders beside the files.

#include "folderwatch/FolderFollow.h"
#include "playback/Player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until follow has applied a change (or 5 s pass) while a 1 ms timer
// measures how late the loop gets to it, and a click is posted on the list every 4 ms.
void measureChange(
    const char* what, QListWidget& list, FolderFollow& follow, const std::function<void()>& change)
{
    bool applied = false;
    const auto shown
        = QObject::connect(&follow, &FolderFollow::listChanged, [&] { applied = true; });
    QElapsedTimer clock;
    std::vector<qint64> clickLatencies; // ns, from posting the press to the list handling it
    std::vector<qint64> postedAt;
    qint64 lastTick = -1, worstGap = 0;
    QTimer probe;
    probe.setInterval(1);
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0)
            worstGap = std::max(worstGap, now - lastTick);
        lastTick = now;
    });
    QTimer clicker;
    clicker.setInterval(4);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        const QPoint at(5, 5);
        postedAt.push_back(clock.nsecsElapsed());
        QCoreApplication::postEvent(list.viewport(),
            new QMouseEvent(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at),
                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(list.viewport(),
            new QMouseEvent(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at),
                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    });
    const auto pressed = QObject::connect(&list, &QListWidget::pressed, [&] {
        if (clickLatencies.size() < postedAt.size())
            clickLatencies.push_back(clock.nsecsElapsed() - postedAt[clickLatencies.size()]);
    });

    clock.start();
    probe.start();
    clicker.start();
    change();
    qint64 shownAt = -1;
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (shownAt < 0 && applied)
            shownAt = clock.elapsed();
        if (shownAt >= 0 && clock.elapsed() > shownAt + 100)
            break;
    }
    clicker.stop();
    probe.stop();
    QObject::disconnect(pressed);
    QObject::disconnect(shown);
    std::sort(clickLatencies.begin(), clickLatencies.end());
    const double worstClick = clickLatencies.empty() ? -1 : double(clickLatencies.back()) / 1e6;
    const double medianClick
        = clickLatencies.empty() ? -1 : double(clickLatencies[clickLatencies.size() / 2]) / 1e6;
    std::printf("%-14s change to shown %5lld ms; longest UI stall %6.2f ms; click latency "
                "median %5.2f ms, worst %6.2f ms (%zu clicks)\n",
        what, static_cast<long long>(shownAt), double(worstGap) / 1e6, medianClick, worstClick,
        clickLatencies.size());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const bool subfolders = argc > 3 && std::string(argv[3]) == "subdir";

    std::string pattern = (fs::temp_directory_path() / "sonavo-bench-watch-XXXXXX").string();
    const std::string base = std::string(::mkdtemp(pattern.data())) + "/";
    for (int i = 0; i < files; ++i)
        std::ofstream(base + "sound" + std::to_string(i) + ".wav") << "RIFF";
    for (int i = 0; subfolders && i < 10; ++i) {
        fs::create_directory(base + "folder" + std::to_string(i));
        std::ofstream(base + "folder" + std::to_string(i) + "/inner.wav") << "RIFF";
    }

    // As the window shows it: sorted, one row current, the file half-way down loaded.
    QListWidget list;
    list.setUniformItemSizes(true);
    list.resize(129, 381);
    list.show();
    SoundEntries items;
    fillSoundList(&list, items, base, subfolders, true, false);
    Player player({ .mediaLayerOnly = false, .baseDir = base });
    list.setCurrentRow(files / 2);
    player.setLoadedRow(files / 2);
    FolderFollow follow(&list, items, { base, subfolders, true, false }, player);
    follow.start();

    const double before = cpuSeconds();
    runFor(idleSeconds * 1000);
    const double idle = cpuSeconds() - before;
    std::printf("idle, %d files watched: %.3f ms CPU over %d s (%.4f %% of one core)\n", files,
        idle * 1000, idleSeconds, idle * 100 / idleSeconds);

    measureChange("file added", list, follow, [&] { std::ofstream(base + "added.wav") << "RIFF"; });
    measureChange("file removed", list, follow, [&] { fs::remove(base + "sound1.wav"); });
    // From near the top of the sorted list to its end: the rows between move up by one.
    measureChange("file renamed", list, follow,
        [&] { fs::rename(base + "sound10.wav", base + "zz-renamed.wav"); });
    const bool followed = list.currentRow() >= 0 && player.state().loadedRow >= 0;
    follow.stop();
    fs::remove_all(base);
    return followed ? 0 : 1;
}
