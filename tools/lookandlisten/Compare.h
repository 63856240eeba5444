#pragma once
// Two records compared file by file: screenshots pixel for pixel, recordings byte for byte
// (naming the step before the first difference), everything else line by line.

#include <QString>

class QTextStream;

namespace lookandlisten {

// 0 when every file is in both and the same, 1 when any differs, 2 when a folder is missing.
int compareRecords(const QString& before, const QString& after, QTextStream& out);

} // namespace lookandlisten
