#pragma once

#include <QString>

// Cell addresses and rectangles of cells. Rows and columns are numbered from
// 1 and ranges are written as on a sheet ("A1:B3").
namespace reports {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// Throw WorkbookError naming the row or column that the sheet does not have.
[[noreturn]] void throwNoSuchRow(int row);
[[noreturn]] void throwNoSuchColumn(int column);

// Throw WorkbookError for a row or column off the sheet.
inline void checkRow(int row)
{
    if (row < 1 || row > kMaxRows)
        throwNoSuchRow(row);
}

inline void checkColumn(int column)
{
    if (column < 1 || column > kMaxColumns)
        throwNoSuchColumn(column);
}

// A rectangle of cells, 1-based and inclusive.
struct CellRange {
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;

    // "A1", "B2:C10", "a1:b1"; the corners may be given in any order.
    // Throws WorkbookError for anything else or an address off the sheet.
    static CellRange parse(const QString &address);
    static CellRange cell(int row, int column) { return {row, column, row, column}; }

    // "A1:B3", or "A5" for one cell.
    QString address() const;
    bool isSingleCell() const { return firstRow == lastRow && firstColumn == lastColumn; }
    bool isWholeRows() const { return firstColumn == 1 && lastColumn == kMaxColumns; }
    bool isWholeColumns() const { return firstRow == 1 && lastRow == kMaxRows; }
    bool contains(int row, int column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    bool intersects(const CellRange &o) const
    {
        return firstRow <= o.lastRow && o.firstRow <= lastRow && firstColumn <= o.lastColumn &&
               o.firstColumn <= lastColumn;
    }
    bool operator==(const CellRange &) const = default;
};

// "A" for 1, "Z" for 26, "AA" for 27, ...
QString columnName(int column);
// "B7" for (7, 2).
QString cellAddress(int row, int column);

} // namespace reports
