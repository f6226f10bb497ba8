#pragma once

#include "reports/page_setup.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// An in-memory spreadsheet workbook with the operations the program's
// reports are built with: cell values as text, merged cells, column widths,
// row heights, alignment, wrapped text, borders, bold and coloured fonts, and
// sorting rows by one column. Rows and columns are numbered from 1 and ranges
// are written as on a sheet ("A1:B3"). xlsx_writer.h saves it as an .xlsx
// file.
namespace reports {

// A workbook operation that cannot be carried out (a bad address, a merge
// that would overlap another one, a file that cannot be written, ...). The
// message is meant for the user.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString &message);
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

enum class HAlign : quint8 { General, Left, Center, Right };
enum class VAlign : quint8 { Bottom, Center, Top };
enum class LineStyle : quint8 { None, Continuous };

// Spreadsheet colour values keep red in the lowest byte and blue in the
// highest: 16711680 (0xFF0000) is pure blue. Returns 0xRRGGBB.
quint32 rgbFromSpreadsheetColor(quint32 color);

// The formatting set on a cell, a row or a column: only the properties that
// were set, each of them optional. Packed into one number, so styles are
// cheap to copy, compare and use as keys.
class Style {
public:
    std::optional<bool> bold() const;
    std::optional<quint32> fontColor() const; // 0xRRGGBB
    std::optional<bool> wrapText() const;
    std::optional<HAlign> horizontalAlignment() const;
    std::optional<VAlign> verticalAlignment() const;
    // The line on every edge of the cell.
    std::optional<LineStyle> borders() const;

    Style &setBold(bool on);
    Style &setFontColor(quint32 rgb);
    Style &setWrapText(bool on);
    Style &setHorizontalAlignment(HAlign align);
    Style &setVerticalAlignment(VAlign align);
    Style &setBorders(LineStyle line);

    bool isEmpty() const { return m_bits == 0; }
    // This style with every property that `over` sets taken from `over`.
    Style overlaidWith(Style over) const;
    quint64 key() const { return m_bits; }
    // The style whose key() this is.
    static Style fromBits(quint64 bits)
    {
        Style s;
        s.m_bits = bits;
        return s;
    }
    // The bits of key() that hold the properties this style sets.
    quint64 setMask() const;
    bool operator==(const Style &other) const = default;

private:
    quint64 get(int field) const;
    void set(int field, quint64 value);
    quint64 m_bits = 0;
};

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

// One sheet: cells with text and formatting, row and column formats, sizes
// and merged ranges. A property set on a cell wins over the same property of
// its row, and a row's over its column's.
class Sheet {
public:
    explicit Sheet(QString name);

    const QString &name() const { return m_name; }
    // Refuses an empty name, one longer than 31 characters, one with any of
    // : \ / ? * [ ] or one that begins or ends with an apostrophe.
    void setName(const QString &name);

    // ---- values
    // Writes a text into a cell. A cell covered by a merged range (but not
    // its top-left cell) takes only an empty text.
    void setCell(int row, int column, const QString &text);
    // The cell's text; empty for an empty cell.
    QString cell(int row, int column) const;

    // ---- ranges
    Range range(const QString &address) { return Range(this, CellRange::parse(address)); }
    Range range(int firstRow, int firstColumn, int lastRow, int lastColumn);
    Range cellRange(int row, int column) { return range(row, column, row, column); }
    Range row(int row);
    Range column(int column);

    // ---- formatting
    void applyStyle(const CellRange &area, Style change);
    void setColumnWidth(int column, double width);
    void setRowHeight(int row, double height);
    std::optional<double> columnWidth(int column) const;
    std::optional<double> rowHeight(int row) const;
    Style cellStyle(int row, int column) const;
    Style rowStyle(int row) const;
    Style columnStyle(int column) const;
    // What the cell shows: its column's style, then its row's, then its own.
    Style effectiveStyle(int row, int column) const;

    // ---- merged cells
    void merge(const CellRange &area);
    const std::vector<CellRange> &merges() const { return m_merges; }
    // The merged range that covers a cell, if any.
    std::optional<CellRange> mergeAt(int row, int column) const;

    // ---- printing
    const PageSetup &pageSetup() const { return m_pageSetup; }
    // Throws WorkbookError for a setup that checkPageSetup() refuses.
    void setPageSetup(const PageSetup &setup);

    // ---- sorting
    // Sorts rows firstRow..lastRow by the text in keyColumn, ascending, in the
    // order of the user's language with letter case ignored; names that
    // differ only in case keep apart, and empty cells go last. Rows of equal
    // keys keep their order. Cells move with their rows; row heights and row
    // formats stay. Refuses rows that hold part of a merged range.
    void sortRows(int firstRow, int lastRow, int keyColumn);

    // ---- for writers
    // The last row that holds cells.
    int rowCount() const { return m_rowCount; }
    // Whether a cell holds anything: a text, a format of its own or part of a
    // merged range.
    bool hasCell(int row, int column) const;
    // Columns and rows with a width, height or format of their own.
    std::vector<int> formattedColumns() const;
    std::vector<int> formattedRows() const;
    // Calls f(row, column, text, ownStyle, mergeIndex) for every cell that
    // holds anything, row by row; mergeIndex is the cell's place in merges()
    // or -1.
    template <typename F>
    void forEachCell(F &&f) const
    {
        std::vector<const ColumnData *> used;
        std::vector<int> numbers;
        for (size_t c = 0; c < m_columns.size(); ++c)
            if (!m_columns[c].cells.empty()) {
                used.push_back(&m_columns[c]);
                numbers.push_back(int(c + 1));
            }
        for (int r = 0; r < m_rowCount; ++r) {
            for (size_t i = 0; i < used.size(); ++i) {
                if (size_t(r) >= used[i]->cells.size())
                    continue;
                const Cell &cell = used[i]->cells[size_t(r)];
                if (!cell.text.isEmpty() || !cell.style.isEmpty() || cell.merge >= 0)
                    f(r + 1, numbers[i], cell.text, cell.style, cell.merge);
            }
        }
    }

    // Makes room for this many rows in the first `columns` columns.
    void reserve(int rows, int columns);

private:
    struct Cell {
        QString text;
        Style style;
        int merge = -1; // index in m_merges
    };
    // Cells are kept by column: reports have few columns and many rows.
    struct ColumnData {
        std::vector<Cell> cells; // by row
        Style style;
        double width = -1; // < 0: default
    };
    struct RowFormat {
        Style style;
        double height = -1; // < 0: default
    };

    Cell &cellRef(int row, int column);
    const Cell *findCell(int row, int column) const
    {
        if (column < 1 || size_t(column) > m_columns.size() || row < 1)
            return nullptr;
        const std::vector<Cell> &cells = m_columns[size_t(column - 1)].cells;
        return size_t(row) <= cells.size() ? &cells[size_t(row - 1)] : nullptr;
    }
    RowFormat &rowFormatRef(int row);
    ColumnData &columnRef(int column);

    QString m_name;
    std::vector<ColumnData> m_columns;
    std::vector<RowFormat> m_rowFormats; // up to the last row with a format
    int m_rowCount = 0;
    std::vector<CellRange> m_merges;
    PageSetup m_pageSetup;
};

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
