#pragma once

#include <QString>

namespace reports {

class ProgressSink;
class Workbook;

// Writes the workbook as an .xlsx file at path, replacing a file of that
// name. Texts that are plain whole numbers (such as practice marks) are
// written as numbers, everything else as text; a merged cell always holds
// text. A column of width 0 is written hidden. A row without a height of its
// own whose wrapped text needs more than one line is given the height of
// those lines, as a program that fits rows to their text would. Throws
// WorkbookError naming the file and the cause; nothing is left at path after
// a failure.
void writeXlsx(const Workbook &book, const QString &path, ProgressSink *progress = nullptr);

} // namespace reports
