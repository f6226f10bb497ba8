#pragma once

#include "reports/cell_range.h"
#include "reports/workbook_style.h"

namespace reports {

class Sheet;

// A handle on a range of one sheet, through which it is formatted. Whole
// rows and whole columns are ranges too; formatting them formats the row or
// column itself (so cells written later take it) and every cell already in
// it.
class Range {
public:
    Range(Sheet *sheet, const CellRange &area) : m_sheet(sheet), m_area(area) {}

    const CellRange &area() const { return m_area; }
    Sheet &sheet() const { return *m_sheet; }

    // The n-th row or column of this range (1-based); for a whole column,
    // row(n) is the single cell in row n.
    Range row(int n) const;
    Range column(int n) const;

    // Makes the range one merged cell (a single cell stays as it is).
    // Refuses a range that overlaps a merged cell, and one that holds a value
    // anywhere but in its top-left cell.
    const Range &merge() const;
    const Range &setHorizontalAlignment(HAlign align) const;
    const Range &setVerticalAlignment(VAlign align) const;
    const Range &setWrapText(bool on) const;
    const Range &setBorders(LineStyle line) const;
    const Range &setBold(bool on) const;
    // A spreadsheet colour value (red in the lowest byte).
    const Range &setFontColor(quint32 spreadsheetColor) const;
    // The width of every column of the range, in characters; 0 hides them.
    const Range &setColumnWidth(double width) const;
    // The height of every row of the range, in points.
    const Range &setRowHeight(double height) const;

private:
    Sheet *m_sheet;
    CellRange m_area;
};

} // namespace reports
