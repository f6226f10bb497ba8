#pragma once

#include "reports/workbook.h"

#include <QString>

using namespace Qt::StringLiterals;

class TDataModule1;

namespace reports {

class ProgressSink;

// The name of the graduate list's sheet, also its heading and the start of
// its file name.
inline const QString kGraduateListSheet = u"Список выпускников"_s;

// The colour of the headings' font in both workbooks, as a spreadsheet
// colour value (red in the lowest byte): pure blue.
inline constexpr quint32 kHeadingFontColor = 16711680;

// Merges each run of equal texts in rows firstRow..lastRow of a column into
// one cell that holds the text once; the other cells of a run are emptied
// first. Texts are equal only when identical, letter case and blanks
// included; a run of empty cells is merged too. One pass over the rows.
void mergeEqualRuns(Sheet &sheet, int column, int firstRow, int lastRow);

// The graduate list: every graduate that the graduate dataset presents, in
// one row under the name of their specialty, sorted by specialty, each run of
// one specialty merged into one cell. Reads the dataset record by record
// (without making each one the current record) and leaves it on its first
// record. The sheet is set up to print (print_setup.h).
Workbook makeGraduateList(TDataModule1 &dm, ProgressSink *progress = nullptr);

// "Список выпускников": builds the list under a busy cursor (with a progress
// dialog when it takes a while), saves it in the temporary folder and opens
// it in the desktop's spreadsheet program. Failures are thrown.
void buildGraduateList(TDataModule1 &dm);

} // namespace reports
