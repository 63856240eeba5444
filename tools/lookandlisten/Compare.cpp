/*
 * Merges the file names of two folders into one sorted list and picks a comparison for each name
 * by its suffix. The comparisons return an empty string for a match and otherwise a one-line
 * reason, so compareRecords only tests for emptiness, prints and counts. A name found in just one
 * folder counts as a difference. For recordings, the steps file of the first folder names the step
 * in which the first differing byte was rendered.
 */
#include "Compare.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QTextStream>

#include <algorithm>

namespace lookandlisten {

namespace {

    QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Pixel for pixel, after both are converted to one format: PNG bytes may differ for the
    // same picture.
    QString comparePictures(const QString& a, const QString& b)
    {
        const QImage x = QImage(a).convertToFormat(QImage::Format_ARGB32);
        const QImage y = QImage(b).convertToFormat(QImage::Format_ARGB32);
        // A failed load gives a null image and converting that leaves it null, so one check here
        // covers both before any scan line is touched.
        if (x.isNull() || y.isNull())
            return QStringLiteral("cannot be read");
        if (x.size() != y.size())
            return QStringLiteral("size %1x%2 against %3x%4")
                .arg(x.width())
                .arg(x.height())
                .arg(y.width())
                .arg(y.height());
        // Uniting a null rectangle with another gives the other, so the first differing pixel sets
        // the box. Pixels (3,5) and (7,6) give a count of 2 within 5x2 at 3,5.
        QRect differing;
        qint64 count = 0;
        for (int row = 0; row < x.height(); ++row) {
            const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
            const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
            for (int col = 0; col < x.width(); ++col) {
                if (p[col] != q[col]) {
                    ++count;
                    differing |= QRect(col, row, 1, 1);
                }
            }
        }
        if (count == 0)
            return QString();
        return QStringLiteral("%1 pixels differ within %2x%3 at %4,%5")
            .arg(count)
            .arg(differing.width())
            .arg(differing.height())
            .arg(differing.x())
            .arg(differing.y());
    }

    // The step logged last at or before a byte offset of the recording.
    QString stepAt(const QString& stepsPath, qint64 offset)
    {
        QFile file(stepsPath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString();
        QString step;
        // Offsets must ascend, since the first one past the target ends the scan. With steps at 0,
        // 4096 and 8192, offset 5000 gives the second and offset 100 the first.
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            if (tab < 0 || line.left(tab).toLongLong() > offset)
                break;
            step = line.mid(tab + 1);
        }
        return step;
    }

    QString compareBytes(const QString& a, const QString& b, const QString& stepsPath)
    {
        const QByteArray x = contents(a), y = contents(b);
        if (x == y)
            return QString();
        // When one file is the start of the other, the loop ends at the shorter length: 100
        // against 120 bytes reports byte 100.
        const qsizetype common = std::min(x.size(), y.size());
        qsizetype at = 0;
        while (at < common && x[at] == y[at])
            ++at;
        QString why = QStringLiteral("%1 against %2 bytes, first difference at byte %3")
                          .arg(x.size())
                          .arg(y.size())
                          .arg(at);
        const QString step = stepAt(stepsPath, at);
        if (!step.isEmpty())
            why += QStringLiteral(", after step \"%1\"").arg(step);
        return why;
    }

    QString compareText(const QString& a, const QString& b)
    {
        const QList<QByteArray> x = contents(a).split('\n'), y = contents(b).split('\n');
        // value() gives an empty array past the end, so the shorter file needs no bounds check and
        // its missing lines read as empty.
        for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
            const QByteArray p = x.value(i), q = y.value(i);
            if (p != q)
                return QStringLiteral("line %1: \"%2\" against \"%3\"")
                    .arg(i + 1)
                    .arg(QString::fromUtf8(p), QString::fromUtf8(q));
        }
        return QString();
    }

} // namespace

int compareRecords(const QString& before, const QString& after, QTextStream& out)
{
    const QDir a(before), b(after);
    if (!a.exists() || !b.exists()) {
        out << "no such folder: " << (a.exists() ? after : before) << "\n";
        return 2;
    }
    const auto names = [](const QDir& d) {
        const QStringList list = d.entryList(QDir::Files, QDir::Name);
        return QSet<QString>(list.begin(), list.end());
    };
    // The set union drops duplicate names but has no order, hence the sort, which keeps the report
    // stable.
    QStringList all = (names(a) | names(b)).values();
    all.sort();
    int differing = 0;
    for (const QString& name : all) {
        const QString x = a.filePath(name), y = b.filePath(name);
        QString why;
        if (!QFile::exists(x) || !QFile::exists(y)) {
            why = QStringLiteral("only in ") + (QFile::exists(x) ? before : after);
        } else if (name.endsWith(QLatin1String(".png"))) {
            why = comparePictures(x, y);
        } else if (name.endsWith(QLatin1String(".raw"))) {
            // Swaps the four-character suffix, so cd.raw leads to cd.steps in the first folder.
            QString steps = x;
            steps.replace(steps.size() - 4, 4, QStringLiteral(".steps"));
            why = compareBytes(x, y, steps);
        } else {
            why = compareText(x, y);
        }
        if (why.isEmpty()) {
            out << "same       " << name << "\n";
        } else {
            ++differing;
            out << "DIFFERENT  " << name << ": " << why << "\n";
        }
    }
    out << (differing == 0 ? "identical: " : "differences: ") << differing << " of " << all.size()
        << " files differ\n";
    // Two empty folders return 1, since nothing was compared.
    return differing == 0 && !all.isEmpty() ? 0 : 1;
}

} // namespace lookandlisten
