/*
 * Stores a sheet's cells by column, in vectors that grow only as far as the last row touched.
 * Changes reach storage through cellRef(), columnRef() and rowFormatRef(), which make room on
 * demand, while the const readers treat a missing entry as empty and never grow anything. Styles
 * are kept apart for columns, rows and cells; applyStyle() writes them and effectiveStyle() layers
 * them.
 */
#include "reports/worksheet.h"

#include "reports/workbook_error.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace reports {

Sheet::Sheet(QString name) : m_name(std::move(name)) {}

void Sheet::setName(const QString &name)
{
    static const QString forbidden = u":\\/?*[]"_s;
    QString why;
    if (name.isEmpty())
        why = u"имя не может быть пустым"_s;
    else if (name.size() > 31)
        why = u"имя длиннее 31 символа"_s;
    else if (std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); }))
        why = u"имя не может содержать символы : \\ / ? * [ ]"_s;
    else if (name.startsWith(u'\'') || name.endsWith(u'\''))
        why = u"имя не может начинаться или кончаться апострофом"_s;
    // The name is assigned only after the checks, so a refused one leaves the old name in place.
    if (!why.isEmpty())
        throw WorkbookError(u"Лист нельзя назвать \"%1\": %2."_s.arg(name, why));
    m_name = name;
}

Sheet::RowFormat &Sheet::rowFormatRef(int row)
{
    checkRow(row);
    // Growing may move the formats, so a reference returned earlier must not be used after a call
    // for a later row.
    if (m_rowFormats.size() < size_t(row))
        m_rowFormats.resize(size_t(row));
    return m_rowFormats[size_t(row - 1)];
}

Sheet::ColumnData &Sheet::columnRef(int column)
{
    checkColumn(column);
    if (m_columns.size() < size_t(column))
        m_columns.resize(size_t(column));
    return m_columns[size_t(column - 1)];
}

Sheet::Cell &Sheet::cellRef(int row, int column)
{
    // Checked before columnRef() can add columns, so a refused row leaves the sheet unchanged.
    checkRow(row);
    std::vector<Cell> &cells = columnRef(column).cells;
    if (cells.size() < size_t(row)) {
        cells.resize(size_t(row));
        // Columns grow only here, which keeps m_rowCount equal to the length of the longest one,
        // blank filler cells included.
        m_rowCount = std::max(m_rowCount, row);
    }
    return cells[size_t(row - 1)];
}

void Sheet::reserve(int rows, int columns)
{
    checkRow(rows);
    checkColumn(columns);
    // Only capacity is set aside: no cells appear and rowCount() stays the same.
    for (int c = 1; c <= columns; ++c)
        columnRef(c).cells.reserve(size_t(rows));
}

void Sheet::setCell(int row, int column, const QString &text)
{
    checkRow(row);
    checkColumn(column);
    // Clearing a cell that does not exist must not create it. This path also comes before the
    // merge check, which is why a covered cell accepts an empty text. Style and merge mark stay.
    if (text.isEmpty()) {
        if (findCell(row, column))
            cellRef(row, column).text.clear();
        return;
    }
    Cell &cell = cellRef(row, column);
    // With B2:C3 merged, a text for C3 is refused and the message names B2 as the cell that holds
    // the value.
    if (cell.merge >= 0) {
        const CellRange &m = m_merges[size_t(cell.merge)];
        if (row != m.firstRow || column != m.firstColumn)
            throw WorkbookError(u"В ячейку %1 нельзя записать значение: она входит в объединённую ячейку %2, "
                                u"значение которой хранится в %3."_s.arg(cellAddress(row, column), m.address(),
                                                                         cellAddress(m.firstRow, m.firstColumn)));
    }
    cell.text = text;
}

QString Sheet::cell(int row, int column) const
{
    checkRow(row);
    checkColumn(column);
    const Cell *c = findCell(row, column);
    return c ? c->text : QString();
}

Range Sheet::range(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    checkRow(firstRow);
    checkRow(lastRow);
    checkColumn(firstColumn);
    checkColumn(lastColumn);
    // The corners may come in any order: rows 5 and 2 with columns 3 and 1 give rows 2 to 5,
    // columns 1 to 3.
    CellRange area{std::min(firstRow, lastRow), std::min(firstColumn, lastColumn), std::max(firstRow, lastRow),
                   std::max(firstColumn, lastColumn)};
    return Range(this, area);
}

Range Sheet::row(int row)
{
    checkRow(row);
    return Range(this, {row, 1, row, kMaxColumns});
}

Range Sheet::column(int column)
{
    checkColumn(column);
    return Range(this, {1, column, kMaxRows, column});
}

void Sheet::applyStyle(const CellRange &area, Style change)
{
    if (change.isEmpty())
        return;
    // Every cell takes the properties that the change sets.
    const quint64 keep = ~change.setMask();
    // Bits outside the change survive: setting only bold leaves a cell's colour and borders alone.
    const auto apply = [keep, change](Style &style) { style = Style::fromBits((style.key() & keep) | change.key()); };
    if (area.isWholeColumns()) {
        for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
            ColumnData &column = columnRef(c);
            apply(column.style);
            // A cell's own style wins over its column's, so an earlier setting there would hide
            // the change unless existing cells take it too. Cells without storage are not created;
            // the column's style stands for them.
            for (Cell &cell : column.cells)
                apply(cell.style);
        }
        return;
    }
    if (area.isWholeRows()) {
        for (int row = area.firstRow; row <= area.lastRow; ++row) {
            RowFormat &format = rowFormatRef(row);
            apply(format.style);
            // A column that ends above this row has no cell here and is skipped, so formatting a
            // whole row does not lengthen any column.
            for (ColumnData &column : m_columns)
                if (size_t(row) <= column.cells.size()) {
                    Cell &cell = column.cells[size_t(row - 1)];
                    apply(cell.style);
                }
        }
        return;
    }
    for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
        cellRef(area.lastRow, c); // makes room for the whole column part at once
        // Taken only after cellRef(), which may reallocate both the column list and this column's
        // cells.
        std::vector<Cell> &cells = m_columns[size_t(c - 1)].cells;
        for (int row = area.firstRow; row <= area.lastRow; ++row) {
            Cell &cell = cells[size_t(row - 1)];
            apply(cell.style);
        }
    }
}

void Sheet::setColumnWidth(int column, double width)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(width >= 0 && width <= 255))
        throw WorkbookError(u"Ширина столбца %1 должна лежать между 0 и 255, а не %2."_s
                                .arg(columnName(column))
                                .arg(width));
    columnRef(column).width = width;
}

void Sheet::setRowHeight(int row, double height)
{
    if (!(height >= 0 && height <= 409))
        throw WorkbookError(
            u"Высота строки %1 должна лежать между 0 и 409, а не %2."_s.arg(row).arg(height));
    rowFormatRef(row).height = height;
}

std::optional<double> Sheet::columnWidth(int column) const
{
    checkColumn(column);
    // A negative width means "not set", so 0 is a real width and is returned as such.
    if (size_t(column) > m_columns.size() || m_columns[size_t(column - 1)].width < 0)
        return std::nullopt;
    return m_columns[size_t(column - 1)].width;
}

std::optional<double> Sheet::rowHeight(int row) const
{
    checkRow(row);
    if (size_t(row) > m_rowFormats.size() || m_rowFormats[size_t(row - 1)].height < 0)
        return std::nullopt;
    return m_rowFormats[size_t(row - 1)].height;
}

Style Sheet::cellStyle(int row, int column) const
{
    checkRow(row);
    checkColumn(column);
    const Cell *c = findCell(row, column);
    return c ? c->style : Style();
}

Style Sheet::rowStyle(int row) const
{
    checkRow(row);
    return size_t(row) <= m_rowFormats.size() ? m_rowFormats[size_t(row - 1)].style : Style();
}

Style Sheet::columnStyle(int column) const
{
    checkColumn(column);
    return size_t(column) <= m_columns.size() ? m_columns[size_t(column - 1)].style : Style();
}

Style Sheet::effectiveStyle(int row, int column) const
{
    // The later layer wins property by property: with a bold red column and a row set to not bold,
    // a cell without a style of its own shows red and not bold.
    return columnStyle(column).overlaidWith(rowStyle(row)).overlaidWith(cellStyle(row, column));
}

bool Sheet::hasCell(int row, int column) const
{
    const Cell *c = findCell(row, column);
    // Filler cells do not count: a text in row 5 of an empty column also creates rows 1 to 4,
    // which hold nothing.
    return c && (!c->text.isEmpty() || !c->style.isEmpty() || c->merge >= 0);
}

std::vector<int> Sheet::formattedColumns() const
{
    std::vector<int> out;
    // Indexes start at 0 and column numbers at 1, hence the i + 1 below; a column of width 0 is
    // listed too.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (!m_columns[i].style.isEmpty() || m_columns[i].width >= 0)
            out.push_back(int(i + 1));
    return out;
}

std::vector<int> Sheet::formattedRows() const
{
    std::vector<int> out;
    for (size_t i = 0; i < m_rowFormats.size(); ++i)
        if (!m_rowFormats[i].style.isEmpty() || m_rowFormats[i].height >= 0)
            out.push_back(int(i + 1));
    return out;
}

void Sheet::setPageSetup(const PageSetup &setup)
{
    // Checked before the assignment, so a refused setup leaves the current one in force.
    checkPageSetup(setup);
    m_pageSetup = setup;
}

} // namespace reports
