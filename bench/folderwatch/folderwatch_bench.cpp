// What watching a large folder costs: the process's CPU time while the watched folder is
// idle, and the time from a change on disk to the refreshed list.
//   sonavo_bench_folderwatch [files=10000] [idle seconds=10]

#include "folderwatch/FolderWatcher.h"
#include "folderwatch/ListRefresh.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;

    std::string pattern = (fs::temp_directory_path() / "sonavo-bench-watch-XXXXXX").string();
    const std::string base = std::string(::mkdtemp(pattern.data())) + "/";
    for (int i = 0; i < files; ++i)
        std::ofstream(base + "sound" + std::to_string(i) + ".wav") << "RIFF";

    const ScanRules rules { base, false, true, false };
    QListWidget list;
    SoundEntries items;
    fillSoundList(&list, items, base, false, true, false);
    int32_t loaded = files / 2;
    list.setCurrentRow(loaded);

    FolderWatcher watcher;
    watcher.watch(base, false);
    QElapsedTimer sinceChange;
    qint64 refreshMs = -1;
    QObject::connect(&watcher, &FolderWatcher::folderChanged, [&] {
        QElapsedTimer refresh;
        refresh.start();
        refreshSoundList(&list, items, rules, loaded);
        refreshMs = refresh.elapsed();
        std::printf("change to refreshed list: %lld ms (refresh itself %lld ms, %d rows)\n",
            static_cast<long long>(sinceChange.elapsed()), static_cast<long long>(refreshMs),
            list.count());
    });

    const double before = cpuSeconds();
    runFor(idleSeconds * 1000);
    const double idle = cpuSeconds() - before;
    std::printf("idle, %d files watched: %.3f ms CPU over %d s (%.4f %% of one core)\n", files,
        idle * 1000, idleSeconds, idle * 100 / idleSeconds);

    sinceChange.start();
    std::ofstream(base + "added.wav") << "RIFF";
    runFor(2000);
    fs::remove_all(base);
    return refreshMs >= 0 ? 0 : 1;
}
