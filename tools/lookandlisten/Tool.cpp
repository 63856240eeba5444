// sonavo-lookandlisten: the helper commands of scripts/look-and-listen.sh.
//   make-disc DIR        writes DIR/disc.bin and DIR/disc.cue, three audio tracks of tones
//   compare BEFORE AFTER compares two records; exit status 0 when they are the same

#include "Compare.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

namespace {

constexpr int kFramesPerSector = 588;
constexpr int kTrackSectors = 150; // 2 s each: the disc outlasts the reader's 256-sector ring
constexpr int kTracks = 3;

std::string msf(int sectors)
{
    char text[16];
    std::snprintf(
        text, sizeof text, "%02d:%02d:%02d", sectors / 75 / 60, sectors / 75 % 60, sectors % 75);
    return text;
}

// Each track a tone of its own, left and right opposite, so a swapped channel or track shows.
bool makeDisc(const std::string& dir)
{
    std::ofstream bin(dir + "/disc.bin", std::ios::binary);
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    for (int t = 1; t <= kTracks; ++t) {
        const double hz = 110.0 * t + 17.3;
        for (int64_t i = 0; i < int64_t(kTrackSectors) * kFramesPerSector; ++i) {
            const auto v = int16_t(
                std::lround(12000.0 * std::sin(2 * std::numbers::pi * hz * double(i) / 44100.0)));
            const auto l = uint16_t(v), r = uint16_t(int16_t(-v));
            const char frame[4] = { char(l & 0xFF), char(l >> 8), char(r & 0xFF), char(r >> 8) };
            bin.write(frame, 4);
        }
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n", t);
        cue += line;
        cue += "    INDEX 01 " + msf((t - 1) * kTrackSectors) + "\n";
    }
    bin.close();
    std::ofstream sheet(dir + "/disc.cue");
    sheet << cue;
    sheet.close();
    return bin.good() && sheet.good();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("make-disc"))
        return makeDisc(args[2].toStdString()) ? 0 : 1;
    if (args.size() == 4 && args[1] == QLatin1String("compare"))
        return lookandlisten::compareRecords(args[2], args[3], out);
    out << "usage: sonavo-lookandlisten make-disc DIR | compare BEFORE AFTER\n";
    return 2;
}
