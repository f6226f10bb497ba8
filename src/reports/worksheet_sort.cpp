#include "reports/worksheet.h"

#include "reports/workbook_error.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace reports {

void Sheet::sortRows(int firstRow, int lastRow, int keyColumn)
{
    checkRow(firstRow);
    checkRow(lastRow);
    checkColumn(keyColumn);
    if (lastRow < firstRow)
        return;
    for (const CellRange &m : m_merges) {
        if (m.firstRow <= lastRow && firstRow <= m.lastRow)
            throw WorkbookError(u"Строки %1–%2 нельзя отсортировать: в них есть объединённая ячейка %3."_s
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

} // namespace reports
