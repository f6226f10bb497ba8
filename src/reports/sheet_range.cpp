/*
 * Passes formatting calls on to the sheet. A range holds just a sheet pointer and an area, so its
 * methods are const although the sheet changes, and it must not outlive that sheet. The setters
 * return the same range so that calls can be chained.
 */
#include "reports/sheet_range.h"

#include "reports/workbook_error.h"
#include "reports/worksheet.h"

using namespace Qt::StringLiterals;

namespace reports {

// Counts from the range's own first row: row(2) of rows 5 to 9 is row 6. The range's end is no
// limit, so row(7) is row 11.
Range Range::row(int n) const
{
    const int r = m_area.firstRow + n - 1;
    // Tested apart from the sheet's limits: in a range starting at row 5, n = 0 would give row 4,
    // which exists.
    if (n < 1)
        throw WorkbookError(u"Диапазон %1 не имеет строки %2."_s.arg(m_area.address()).arg(n));
    checkRow(r);
    return Range(m_sheet, {r, m_area.firstColumn, r, m_area.lastColumn});
}

Range Range::column(int n) const
{
    const int c = m_area.firstColumn + n - 1;
    if (n < 1)
        throw WorkbookError(u"Диапазон %1 не имеет столбца %2."_s.arg(m_area.address()).arg(n));
    checkColumn(c);
    return Range(m_sheet, {m_area.firstRow, c, m_area.lastRow, c});
}

const Range &Range::merge() const
{
    m_sheet->merge(m_area);
    return *this;
}

const Range &Range::setHorizontalAlignment(HAlign align) const
{
    m_sheet->applyStyle(m_area, Style().setHorizontalAlignment(align));
    return *this;
}

const Range &Range::setVerticalAlignment(VAlign align) const
{
    m_sheet->applyStyle(m_area, Style().setVerticalAlignment(align));
    return *this;
}

const Range &Range::setWrapText(bool on) const
{
    m_sheet->applyStyle(m_area, Style().setWrapText(on));
    return *this;
}

const Range &Range::setBorders(LineStyle line) const
{
    m_sheet->applyStyle(m_area, Style().setBorders(line));
    return *this;
}

const Range &Range::setBold(bool on) const
{
    m_sheet->applyStyle(m_area, Style().setBold(on));
    return *this;
}

const Range &Range::setFontColor(quint32 spreadsheetColor) const
{
    // Styles take RGB, so the colour is converted first.
    m_sheet->applyStyle(m_area, Style().setFontColor(rgbFromSpreadsheetColor(spreadsheetColor)));
    return *this;
}

const Range &Range::setColumnWidth(double width) const
{
    // Each column gets the full width; it is not shared among them.
    for (int c = m_area.firstColumn; c <= m_area.lastColumn; ++c)
        m_sheet->setColumnWidth(c, width);
    return *this;
}

const Range &Range::setRowHeight(double height) const
{
    for (int r = m_area.firstRow; r <= m_area.lastRow; ++r)
        m_sheet->setRowHeight(r, height);
    return *this;
}

} // namespace reports
