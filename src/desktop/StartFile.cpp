/*
 * Splits a start argument that names a file into the folder to list and a remembered path, then
 * finds that path's row after the fill and queues its playing.
 */
#include "desktop/StartFile.h"

#include "desktop/SoundTarget.h"
#include "soundlist/SoundScan.h"

#include <QListWidget>

namespace desktop {

StartFile::StartFile(std::string& baseDir)
{
    const std::optional<SoundTarget> target = soundTargetOf(baseDir);
    if (!target || target->file.empty())
        return; // a folder, or nothing there: listed as it is given
    baseDir = target->folder;
    m_file = target->file;
    // Has to happen before the first fill, or the scan would leave the file out and no row would
    // match.
    if (needsAllFormats(m_file))
        setListAllFormats(true);
}

void StartFile::selectAndPlayLater(
    QListWidget* list, QObject* context, std::function<void()> playSelected)
{
    if (m_file.empty())
        return;
    const int row = rowOfPath(list, m_file);
    // Cleared even when no row matches, so a second call does nothing.
    m_file.clear();
    if (row < 0)
        return;
    // Keeps the row change from reaching the list's listeners, so playing is left to the queued
    // call below.
    const QSignalBlocker blocker(list);
    list->setCurrentRow(row);
    list->scrollToItem(list->item(row));
    QMetaObject::invokeMethod(context, std::move(playSelected), Qt::QueuedConnection);
}

int rowOfPath(const QListWidget* list, const std::string& path)
{
    for (int row = 0; row < list->count(); ++row) {
        const SoundEntry* entry = entryOfRow(list, row);
        if (entry && entry->fullPath == path)
            return row;
    }
    return -1;
}

} // namespace desktop
