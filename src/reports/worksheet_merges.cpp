/*
 * Merges ranges of cells and finds the merge covering a cell. merge() works in two passes: the
 * first only checks and may throw, the second marks the cells, so a refused range changes nothing.
 * Each covered cell stores its range's index in m_merges, which lets mergeAt() answer without
 * searching.
 */
#include "reports/worksheet.h"

#include "reports/workbook_error.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace reports {

void Sheet::merge(const CellRange &area)
{
    checkRow(area.firstRow);
    checkRow(area.lastRow);
    checkColumn(area.firstColumn);
    checkColumn(area.lastColumn);
    if (area.isSingleCell())
        return;
    // Only cells that exist can be part of a merge or hold a value.
    const int lastColumn = std::min(area.lastColumn, int(m_columns.size()));
    for (int c = area.firstColumn; c <= lastColumn; ++c) {
        const std::vector<Cell> &cells = m_columns[size_t(c - 1)].cells;
        const int lastRow = std::min(area.lastRow, int(cells.size()));
        for (int row = area.firstRow; row <= lastRow; ++row) {
            const Cell &cell = cells[size_t(row - 1)];
            if (cell.merge >= 0)
                throw WorkbookError(u"Ячейки %1 нельзя объединить: диапазон пересекается с объединённой "
                                    u"ячейкой %2."_s.arg(area.address(), m_merges[size_t(cell.merge)].address()));
            // Only the top-left cell may hold text: for A1:B2, a text in A1 stays and one in B1 is
            // refused.
            if (!cell.text.isEmpty() && (row != area.firstRow || c != area.firstColumn))
                throw WorkbookError(u"Ячейки %1 нельзя объединить: в ячейке %2 есть значение, которое "
                                    u"при объединении пропало бы."_s.arg(area.address(), cellAddress(row, c)));
        }
    }
    // Taken before push_back(), so it is the new range's place. Cells keep this number, so entries
    // of m_merges must not be reordered or removed without renumbering them.
    const int index = int(m_merges.size());
    m_merges.push_back(area);
    for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
        // Creates the cells down to the last row, since the mark needs a cell to sit in: merging
        // A1:B3 on an empty sheet gives both columns three cells.
        cellRef(area.lastRow, c);
        std::vector<Cell> &cells = m_columns[size_t(c - 1)].cells;
        for (int row = area.firstRow; row <= area.lastRow; ++row)
            cells[size_t(row - 1)].merge = index;
    }
}

std::optional<CellRange> Sheet::mergeAt(int row, int column) const
{
    checkRow(row);
    checkColumn(column);
    const Cell *c = findCell(row, column);
    if (!c || c->merge < 0)
        return std::nullopt;
    return m_merges[size_t(c->merge)];
}

} // namespace reports
