#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace reports {

class ProgressSink;
class Workbook;

// Opens a saved workbook with the desktop's program for its type and
// returns whether one took it. Installed by tests; without one the desktop's
// opener is run (openWorkbook).
using WorkbookOpener = std::function<bool(const QString &path)>;

// Installs an opener (tests record the path instead of starting a
// program); an empty function restores the desktop's.
void setWorkbookOpener(WorkbookOpener opener);

// The file name a workbook is saved under: "<title> 2026-12-15 13-05-01.xlsx",
// with " (2)", " (3)", … before the extension for copy 2, 3, …; characters
// that a file name cannot hold are replaced by "_".
QString workbookFileName(const QString &title, const QDateTime &when, int copy = 1);

// The user's temporary folder, where workbooks are saved, as an absolute
// path. Throws WorkbookError naming the folder when it does not exist (Qt
// then gives an empty path, which would mean the working folder).
QString workbookFolder();

// Saves the workbook into the user's temporary folder under
// workbookFileName(title, now), taking the next copy number when a name is
// already used (an existing file is never replaced), and returns the path.
// Stale part files that killed writers left there are removed first
// (part_files.h).
// Throws WorkbookError when it cannot be saved.
QString saveWorkbook(const Workbook &book, const QString &title, ProgressSink *progress = nullptr);

// Hands the saved workbook to the desktop's opener (xdg-open) and returns at
// once. When it cannot be opened (no xdg-open, no program for .xlsx files,
// the program failed), one box of the error report says where the workbook
// was saved and why it is not open, so the user can find it: at once when
// there is no opener, else when the opener ends. An installed opener that
// takes no file makes it throw WorkbookError with that text instead. Only a
// workbook saveWorkbook() wrote whole ever comes here.
void openWorkbook(const QString &path);

} // namespace reports
