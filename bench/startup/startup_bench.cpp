// Time from process start to the main window shown, for a folder given on the command line
// and for a generated folder of 10,000 (empty) WAV files; with --big N, also for a folder of
// N files of mixed-case names, with and without "/SORT", beside `find FOLDER | sort` of it.
//
//   sonavo_bench_startup [--runs N] [--big N] [folder]
//
// --big N adds a folder of N files with mixed-case names, opened with and without "/SORT",
// beside `find FOLDER | sort` of it.
//
// The program runs itself as a child ("--probe"), which starts exactly as the player does
// (application object, settings, command line, folder scan, window shown) and reports the
// moment its window is first exposed. The time is measured by the parent, from just before
// the child is spawned, so it includes loading the program and its libraries.

#include "app/CommandLine.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

class ExposeWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && qobject_cast<QWindow*>(watched)) {
            std::fputc('!', stdout);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

int probe(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sonavo"));
    ExposeWatcher watcher;
    app.installEventFilter(&watcher);
    const std::vector<std::string> args(argv + 2, argv + argc);
    MainWindow window(parseCommandLine(args));
    window.show();
    // As the entry sequence does: the sound output opens before the loop runs.
    window.openSoundDevice();
    window.updateInfoPanel();
    return app.exec();
}

double runOnce(const std::string& self, const std::vector<std::string>& words)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> args { self, "--probe" };
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        std::exit(1);
    close(pipeFds[1]);
    char byte = 0;
    const bool shown = read(pipeFds[0], &byte, 1) == 1;
    const auto end = std::chrono::steady_clock::now();
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!shown) {
        std::fprintf(stderr, "the window was never shown\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double report(const char* what, int runs, const std::function<double()>& once)
{
    std::vector<double> times;
    once(); // warm the page cache
    for (int i = 0; i < runs; ++i)
        times.push_back(once());
    std::sort(times.begin(), times.end());
    std::printf("%-28s median %7.1f ms   min %7.1f ms   max %7.1f ms   (%d runs)\n", what,
        times[times.size() / 2], times.front(), times.back(), runs);
    return times[times.size() / 2];
}

double report(
    const char* what, const std::string& self, const std::vector<std::string>& words, int runs)
{
    return report(what, runs, [&] { return runOnce(self, words); });
}

// `find folder | sort`, the plain listing a big folder's open is held against.
double findSortOnce(const std::string& folder)
{
    const std::string command = "find '" + folder + "' | sort > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::exit(1);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void makeFiles(const std::string& folder, int count, bool mixedCase)
{
    for (int i = 0; i < count; ++i) {
        // Numbers scrambled, so neither the folder's order nor a case-blind sort is trivial.
        const long long number = mixedCase ? (long long)(i)*7919 % 1000003 : i;
        const char* stem = mixedCase && i % 3 == 0 ? "/Sound" : "/sound";
        const std::string path = folder + stem + std::to_string(number) + ".wav";
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            close(fd);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--probe")
        return probe(argc, argv);

    int runs = 10;
    int big = 0;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--big" && i + 1 < argc)
            big = std::max(0, std::atoi(argv[++i]));
        else
            folder = a;
    }
    char selfPath[4096];
    const ssize_t n = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
    if (n <= 0)
        return 1;
    const std::string self(selfPath, std::size_t(n));

    // Settings of the runs stay out of the user's configuration.
    char configTemplate[] = "/tmp/sonavo-bench-config-XXXXXX";
    char folderTemplate[] = "/tmp/sonavo-bench-10000-XXXXXX";
    if (!mkdtemp(configTemplate) || !mkdtemp(folderTemplate))
        return 1;
    setenv("XDG_CONFIG_HOME", configTemplate, 1);
    makeFiles(folderTemplate, 10000, false);

    if (!folder.empty())
        report(folder.c_str(), self, { folder }, runs);
    report("10,000 WAV files", self, { folderTemplate }, runs);
    char bigTemplate[] = "/tmp/sonavo-bench-big-XXXXXX";
    if (big > 0) {
        if (!mkdtemp(bigTemplate))
            return 1;
        makeFiles(bigTemplate, big, true);
        const std::string n = std::to_string(big);
        const double plain = report((n + " WAV files").c_str(), self, { bigTemplate }, runs);
        const double sorted
            = report((n + " WAV files, /SORT").c_str(), self, { "/SORT", bigTemplate }, runs);
        const double listing
            = report("find | sort of them", runs, [&] { return findSortOnce(bigTemplate); });
        std::printf(
            "against find | sort: %.2fx, with /SORT %.2fx\n", plain / listing, sorted / listing);
    }
    std::string cleanup = std::string("rm -rf '") + folderTemplate + "' '" + configTemplate + "'"
        + (big > 0 ? std::string(" '") + bigTemplate + "'" : std::string());
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
