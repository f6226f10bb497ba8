#pragma once

#include "reports/cell_range.h"
#include "reports/page_setup.h"
#include "reports/sheet_range.h"
#include "reports/workbook_style.h"

#include <QString>

#include <optional>
#include <vector>

namespace reports {

// One sheet: cells with text and formatting, row and column formats, sizes,
// merged ranges and how it is printed. A property set on a cell wins over the
// same property of its row, and a row's over its column's.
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

    // ---- merged cells (worksheet_merges.cpp)
    void merge(const CellRange &area);
    const std::vector<CellRange> &merges() const { return m_merges; }
    // The merged range that covers a cell, if any.
    std::optional<CellRange> mergeAt(int row, int column) const;

    // ---- printing
    const PageSetup &pageSetup() const { return m_pageSetup; }
    // Throws WorkbookError for a setup that checkPageSetup() refuses.
    void setPageSetup(const PageSetup &setup);

    // ---- sorting (worksheet_sort.cpp)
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

} // namespace reports
