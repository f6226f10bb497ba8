#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>

namespace reports {

// A workbook is written into a hidden part file in the temporary folder and
// given its readable name only when complete. A part file is named
// ".vypusknik-<process id>-XXXXXX.xlsx.part" (XXXXXX: letters and digits
// chosen when it is made); earlier versions of the program left out the
// process id.

// The name pattern for QTemporaryFile, for this process.
QString partFileTemplate();

// How long a part file may go unchanged while its writer runs. A write takes
// seconds; this is far more, so that a part file whose process id has been
// taken by another program, or that names no process, goes too.
inline constexpr qint64 kPartFileLifetimeSecs = 60 * 60;
// A part file whose writer has ended is left alone this long after its last
// change, in case a writer of another session sees the same folder but not
// the same processes.
inline constexpr qint64 kOrphanedPartGraceSecs = 60;

// Whether a file is a part file the program itself left behind: its name has
// the program's pattern, it is a plain file (not a link or a folder), and
// either the process that wrote it has ended and it has not changed for
// kOrphanedPartGraceSecs, or it has not changed for kPartFileLifetimeSecs.
// This process's own part files count as being written.
bool isStalePartFile(const QFileInfo &file, const QDateTime &now);

// Removes the stale part files of a folder; returns how many went. Files
// that cannot be removed are left as they are.
int removeStalePartFiles(const QString &folder, const QDateTime &now = QDateTime::currentDateTime());

} // namespace reports
