#include "reports/workbook.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace reports {

WorkbookError::WorkbookError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

quint32 rgbFromSpreadsheetColor(quint32 color)
{
    const quint32 red = color & 0xFF;
    const quint32 green = (color >> 8) & 0xFF;
    const quint32 blue = (color >> 16) & 0xFF;
    return (red << 16) | (green << 8) | blue;
}

// ---------------------------------------------------------------- Style

namespace {

// Each property is a bit field: a "set" bit followed by the value bits.
struct FieldLayout {
    int shift;
    int valueBits;
};

enum StyleField { Bold, Wrap, HAlignField, VAlignField, Border, Color, FieldCount };

constexpr FieldLayout kFields[FieldCount] = {
    {0, 1},  // bold
    {2, 1},  // wrap
    {4, 2},  // horizontal alignment
    {7, 2},  // vertical alignment
    {10, 1}, // borders
    {12, 24} // font colour
};

constexpr quint64 fieldMask(int field)
{
    return ((quint64(1) << (kFields[field].valueBits + 1)) - 1) << kFields[field].shift;
}

constexpr quint64 setBit(int field)
{
    return quint64(1) << kFields[field].shift;
}

} // namespace

quint64 Style::get(int field) const
{
    return (m_bits >> (kFields[field].shift + 1)) & ((quint64(1) << kFields[field].valueBits) - 1);
}

void Style::set(int field, quint64 value)
{
    m_bits &= ~fieldMask(field);
    m_bits |= setBit(field) | (value << (kFields[field].shift + 1));
}

std::optional<bool> Style::bold() const
{
    return (m_bits & setBit(Bold)) ? std::optional<bool>(get(Bold) != 0) : std::nullopt;
}

std::optional<quint32> Style::fontColor() const
{
    return (m_bits & setBit(Color)) ? std::optional<quint32>(quint32(get(Color))) : std::nullopt;
}

std::optional<bool> Style::wrapText() const
{
    return (m_bits & setBit(Wrap)) ? std::optional<bool>(get(Wrap) != 0) : std::nullopt;
}

std::optional<HAlign> Style::horizontalAlignment() const
{
    return (m_bits & setBit(HAlignField)) ? std::optional<HAlign>(HAlign(get(HAlignField))) : std::nullopt;
}

std::optional<VAlign> Style::verticalAlignment() const
{
    return (m_bits & setBit(VAlignField)) ? std::optional<VAlign>(VAlign(get(VAlignField))) : std::nullopt;
}

std::optional<LineStyle> Style::borders() const
{
    return (m_bits & setBit(Border)) ? std::optional<LineStyle>(LineStyle(get(Border))) : std::nullopt;
}

Style &Style::setBold(bool on)
{
    set(Bold, on ? 1 : 0);
    return *this;
}

Style &Style::setFontColor(quint32 rgb)
{
    set(Color, rgb & 0xFFFFFF);
    return *this;
}

Style &Style::setWrapText(bool on)
{
    set(Wrap, on ? 1 : 0);
    return *this;
}

Style &Style::setHorizontalAlignment(HAlign align)
{
    set(HAlignField, quint64(align));
    return *this;
}

Style &Style::setVerticalAlignment(VAlign align)
{
    set(VAlignField, quint64(align));
    return *this;
}

Style &Style::setBorders(LineStyle line)
{
    set(Border, quint64(line));
    return *this;
}

quint64 Style::setMask() const
{
    quint64 mask = 0;
    for (int f = 0; f < FieldCount; ++f)
        if (m_bits & setBit(f))
            mask |= fieldMask(f);
    return mask;
}

Style Style::overlaidWith(Style over) const
{
    if (over.m_bits == 0)
        return *this;
    return Style::fromBits((m_bits & ~over.setMask()) | over.m_bits);
}

// ---------------------------------------------------------------- addresses

namespace {

void checkRow(int row)
{
    if (row < 1 || row > kMaxRows)
        throw WorkbookError(QStringLiteral("На листе нет строки %1: строки нумеруются от 1 до %2.").arg(row).arg(kMaxRows));
}

void checkColumn(int column)
{
    if (column < 1 || column > kMaxColumns)
        throw WorkbookError(
            QStringLiteral("На листе нет столбца %1: столбцы нумеруются от 1 до %2.").arg(column).arg(kMaxColumns));
}

// One corner such as "B12"; false when the text is not one.
bool parseCorner(const QString &text, int &row, int &column)
{
    int i = 0;
    qint64 col = 0;
    while (i < text.size() && i < 4) {
        const QChar ch = text[i].toUpper();
        if (ch < u'A' || ch > u'Z')
            break;
        col = col * 26 + (ch.unicode() - u'A' + 1);
        ++i;
    }
    if (i == 0 || col > kMaxColumns)
        return false;
    const int digitsStart = i;
    qint64 r = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && r <= kMaxRows) {
        r = r * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    if (i == digitsStart || i != text.size() || r < 1 || r > kMaxRows)
        return false;
    row = int(r);
    column = int(col);
    return true;
}

} // namespace

QString columnName(int column)
{
    checkColumn(column);
    QString name;
    while (column > 0) {
        const int rest = (column - 1) % 26;
        name.prepend(QChar(u'A' + rest));
        column = (column - 1) / 26;
    }
    return name;
}

QString cellAddress(int row, int column)
{
    checkRow(row);
    return columnName(column) + QString::number(row);
}

CellRange CellRange::parse(const QString &address)
{
    const QString text = address.trimmed();
    const QStringList parts = text.split(u':');
    CellRange r;
    bool ok = parts.size() <= 2 && parseCorner(parts[0], r.firstRow, r.firstColumn);
    if (ok && parts.size() == 2)
        ok = parseCorner(parts[1], r.lastRow, r.lastColumn);
    else if (ok) {
        r.lastRow = r.firstRow;
        r.lastColumn = r.firstColumn;
    }
    if (!ok)
        throw WorkbookError(QStringLiteral("Неверный адрес диапазона: \"%1\".").arg(address));
    if (r.firstRow > r.lastRow)
        std::swap(r.firstRow, r.lastRow);
    if (r.firstColumn > r.lastColumn)
        std::swap(r.firstColumn, r.lastColumn);
    return r;
}

QString CellRange::address() const
{
    const QString first = cellAddress(firstRow, firstColumn);
    return isSingleCell() ? first : first + u':' + cellAddress(lastRow, lastColumn);
}

// ---------------------------------------------------------------- Range

Range Range::row(int n) const
{
    const int r = m_area.firstRow + n - 1;
    if (n < 1)
        throw WorkbookError(QStringLiteral("Диапазон %1 не имеет строки %2.").arg(m_area.address()).arg(n));
    checkRow(r);
    return Range(m_sheet, {r, m_area.firstColumn, r, m_area.lastColumn});
}

Range Range::column(int n) const
{
    const int c = m_area.firstColumn + n - 1;
    if (n < 1)
        throw WorkbookError(QStringLiteral("Диапазон %1 не имеет столбца %2.").arg(m_area.address()).arg(n));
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
    m_sheet->applyStyle(m_area, Style().setFontColor(rgbFromSpreadsheetColor(spreadsheetColor)));
    return *this;
}

const Range &Range::setColumnWidth(double width) const
{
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

// ---------------------------------------------------------------- Sheet

Sheet::Sheet(QString name) : m_name(std::move(name)) {}

void Sheet::setName(const QString &name)
{
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    QString why;
    if (name.isEmpty())
        why = QStringLiteral("имя не может быть пустым");
    else if (name.size() > 31)
        why = QStringLiteral("имя длиннее 31 символа");
    else if (std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); }))
        why = QStringLiteral("имя не может содержать символы : \\ / ? * [ ]");
    else if (name.startsWith(u'\'') || name.endsWith(u'\''))
        why = QStringLiteral("имя не может начинаться или кончаться апострофом");
    if (!why.isEmpty())
        throw WorkbookError(QStringLiteral("Лист нельзя назвать \"%1\": %2.").arg(name, why));
    m_name = name;
}

Sheet::RowFormat &Sheet::rowFormatRef(int row)
{
    checkRow(row);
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
    checkRow(row);
    std::vector<Cell> &cells = columnRef(column).cells;
    if (cells.size() < size_t(row)) {
        cells.resize(size_t(row));
        m_rowCount = std::max(m_rowCount, row);
    }
    return cells[size_t(row - 1)];
}

void Sheet::reserve(int rows, int columns)
{
    checkRow(rows);
    checkColumn(columns);
    for (int c = 1; c <= columns; ++c)
        columnRef(c).cells.reserve(size_t(rows));
}

void Sheet::setCell(int row, int column, const QString &text)
{
    checkRow(row);
    checkColumn(column);
    if (text.isEmpty()) {
        if (findCell(row, column))
            cellRef(row, column).text.clear();
        return;
    }
    Cell &cell = cellRef(row, column);
    if (cell.merge >= 0) {
        const CellRange &m = m_merges[size_t(cell.merge)];
        if (row != m.firstRow || column != m.firstColumn)
            throw WorkbookError(QStringLiteral("В ячейку %1 нельзя записать значение: она входит в объединённую ячейку %2, "
                                               "значение которой хранится в %3.")
                                    .arg(cellAddress(row, column), m.address(), cellAddress(m.firstRow, m.firstColumn)));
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
    const auto apply = [keep, change](Style &style) { style = Style::fromBits((style.key() & keep) | change.key()); };
    if (area.isWholeColumns()) {
        for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
            ColumnData &column = columnRef(c);
            apply(column.style);
            for (Cell &cell : column.cells)
                apply(cell.style);
        }
        return;
    }
    if (area.isWholeRows()) {
        for (int row = area.firstRow; row <= area.lastRow; ++row) {
            RowFormat &format = rowFormatRef(row);
            apply(format.style);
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
        std::vector<Cell> &cells = m_columns[size_t(c - 1)].cells;
        for (int row = area.firstRow; row <= area.lastRow; ++row) {
            Cell &cell = cells[size_t(row - 1)];
            apply(cell.style);
        }
    }
}

void Sheet::setColumnWidth(int column, double width)
{
    if (!(width >= 0 && width <= 255))
        throw WorkbookError(QStringLiteral("Ширина столбца %1 должна лежать между 0 и 255, а не %2.")
                                .arg(columnName(column))
                                .arg(width));
    columnRef(column).width = width;
}

void Sheet::setRowHeight(int row, double height)
{
    if (!(height >= 0 && height <= 409))
        throw WorkbookError(
            QStringLiteral("Высота строки %1 должна лежать между 0 и 409, а не %2.").arg(row).arg(height));
    rowFormatRef(row).height = height;
}

std::optional<double> Sheet::columnWidth(int column) const
{
    checkColumn(column);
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
    return columnStyle(column).overlaidWith(rowStyle(row)).overlaidWith(cellStyle(row, column));
}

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
                throw WorkbookError(QStringLiteral("Ячейки %1 нельзя объединить: диапазон пересекается с объединённой "
                                                   "ячейкой %2.")
                                        .arg(area.address(), m_merges[size_t(cell.merge)].address()));
            if (!cell.text.isEmpty() && (row != area.firstRow || c != area.firstColumn))
                throw WorkbookError(QStringLiteral("Ячейки %1 нельзя объединить: в ячейке %2 есть значение, которое "
                                                   "при объединении пропало бы.")
                                        .arg(area.address(), cellAddress(row, c)));
        }
    }
    const int index = int(m_merges.size());
    m_merges.push_back(area);
    for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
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

void Sheet::sortRows(int firstRow, int lastRow, int keyColumn)
{
    checkRow(firstRow);
    checkRow(lastRow);
    checkColumn(keyColumn);
    if (lastRow < firstRow)
        return;
    for (const CellRange &m : m_merges) {
        if (m.firstRow <= lastRow && firstRow <= m.lastRow)
            throw WorkbookError(QStringLiteral("Строки %1–%2 нельзя отсортировать: в них есть объединённая ячейка %3.")
                                    .arg(firstRow)
                                    .arg(lastRow)
                                    .arg(m.address()));
    }
    // Rows past the last one that holds cells are empty and stay where they are.
    lastRow = std::min(lastRow, rowCount());
    if (lastRow <= firstRow)
        return;
    const int n = lastRow - firstRow + 1;

    // Every distinct key is ranked once; the rows are then placed by rank,
    // which keeps rows of one key in their order. That makes the sort linear
    // in the rows, with the comparisons spent on the few distinct keys.
    QHash<QString, int> ids;
    std::vector<QString> distinct;
    std::vector<int> keyOfRow(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const Cell *c = findCell(firstRow + i, keyColumn);
        const QString &text = c ? c->text : QString();
        auto it = ids.constFind(text);
        if (it == ids.constEnd()) {
            it = ids.insert(text, int(distinct.size()));
            distinct.push_back(text);
        }
        keyOfRow[size_t(i)] = it.value();
    }

    QCollator ignoringCase{QLocale()};
    ignoringCase.setCaseSensitivity(Qt::CaseInsensitive);
    QCollator withCase{QLocale()};
    withCase.setCaseSensitivity(Qt::CaseSensitive);
    std::vector<int> order(distinct.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const QString &x = distinct[size_t(a)];
        const QString &y = distinct[size_t(b)];
        if (x.isEmpty() != y.isEmpty())
            return y.isEmpty();
        if (const int c = ignoringCase.compare(x, y))
            return c < 0;
        // Names equal but for case still keep apart, each in one block.
        if (const int c = withCase.compare(x, y))
            return c < 0;
        return QString::compare(x, y, Qt::CaseSensitive) < 0;
    });
    std::vector<int> rank(distinct.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[size_t(order[i])] = int(i);

    // Counting sort by rank, then every column's cells follow the order.
    std::vector<int> start(distinct.size() + 1, 0);
    for (int k : keyOfRow)
        ++start[size_t(rank[size_t(k)]) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<int> from(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        from[size_t(start[size_t(rank[size_t(keyOfRow[size_t(i)])])]++)] = i;
    std::vector<Cell> moved;
    for (ColumnData &column : m_columns) {
        if (column.cells.size() < size_t(firstRow))
            continue;
        cellRef(lastRow, int(&column - m_columns.data()) + 1);
        moved.resize(size_t(n));
        Cell *base = column.cells.data() + (firstRow - 1);
        for (int i = 0; i < n; ++i)
            moved[size_t(i)] = std::move(base[from[size_t(i)]]);
        std::move(moved.begin(), moved.end(), base);
    }
}

bool Sheet::hasCell(int row, int column) const
{
    const Cell *c = findCell(row, column);
    return c && (!c->text.isEmpty() || !c->style.isEmpty() || c->merge >= 0);
}

std::vector<int> Sheet::formattedColumns() const
{
    std::vector<int> out;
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
    checkPageSetup(setup);
    m_pageSetup = setup;
}

// ---------------------------------------------------------------- Workbook

Workbook::Workbook()
{
    m_sheets.push_back(std::make_unique<Sheet>(QStringLiteral("Лист1")));
}

Sheet &Workbook::sheet(int index)
{
    return const_cast<Sheet &>(std::as_const(*this).sheet(index));
}

const Sheet &Workbook::sheet(int index) const
{
    if (index < 1 || index > sheetCount())
        throw WorkbookError(QStringLiteral("В книге нет листа %1.").arg(index));
    return *m_sheets[size_t(index - 1)];
}

Sheet &Workbook::sheet(const QString &name)
{
    for (auto &s : m_sheets)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return *s;
    throw WorkbookError(QStringLiteral("В книге нет листа \"%1\".").arg(name));
}

Sheet &Workbook::addSheet(const QString &name)
{
    for (auto &s : m_sheets)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            throw WorkbookError(QStringLiteral("В книге уже есть лист \"%1\".").arg(name));
    auto sheet = std::make_unique<Sheet>(QStringLiteral("Лист%1").arg(sheetCount() + 1));
    sheet->setName(name);
    m_sheets.push_back(std::move(sheet));
    return *m_sheets.back();
}

} // namespace reports
