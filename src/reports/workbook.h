#pragma once

#include "reports/cell_range.h"
#include "reports/page_setup.h"
#include "reports/sheet_range.h"
#include "reports/workbook_error.h"
#include "reports/workbook_style.h"
#include "reports/worksheet.h"

#include <QString>

#include <memory>
#include <vector>

// An in-memory spreadsheet workbook with the operations the program's
// reports are built with: cell values as text, merged cells, column widths,
// row heights, alignment, wrapped text, borders, bold and coloured fonts,
// sorting rows by one column, and how each sheet is printed. Rows and columns
// are numbered from 1 and ranges are written as on a sheet ("A1:B3").
// xlsx_writer.h saves it as an .xlsx file.
//
// The parts: workbook_error.h (the error every operation throws),
// cell_range.h (addresses and rectangles of cells), workbook_style.h (cell
// formats), sheet_range.h (a range of a sheet to format), worksheet.h (a
// sheet with its cells, formats, sizes and merged ranges), page_setup.h
// (printing).
namespace reports {

// A workbook: its sheets, in order. A new workbook has one sheet, "Лист1".
class Workbook {
public:
    Workbook();
    Workbook(Workbook &&) noexcept = default;
    Workbook &operator=(Workbook &&) noexcept = default;

    int sheetCount() const { return int(m_sheets.size()); }
    // Sheet by position (from 1) or by name; throws WorkbookError when none.
    Sheet &sheet(int index);
    const Sheet &sheet(int index) const;
    Sheet &sheet(const QString &name);
    Sheet &addSheet(const QString &name);

private:
    std::vector<std::unique_ptr<Sheet>> m_sheets;
};

} // namespace reports
