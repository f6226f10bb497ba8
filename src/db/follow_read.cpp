/*
 * Reads again the rows that a FollowRead plan describes and returns them as FollowRows.
 * readFollowRows() either fetches the planned keys and stops there, or reads all rows, in one
 * statement or piece by piece, and then works out their order and, for a detail, the range of each
 * master key. All reading goes through appendRowsWhere(), which adds rows at the end of the store.
 */
#include "db/follow_read.h"

#include "db/dataset_cells.h"
#include "db/errors.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace db {

namespace {

constexpr int kRowsPerPiece = 4096;

} // namespace

// The plan's parameters are bound first because their "?" stand in the select, ahead of those in
// the clause. A wrong parameter count throws before anything is bound, a changed column count
// before a row is appended.
std::vector<int> appendRowsWhere(const FollowRead &read, const StatementMaker &prepare, RowStore &rows,
                                 const QString &clause, const QList<qint64> &values)
{
    const std::unique_ptr<Statement> stmt = prepare(read.select + clause);
    if (stmt->parameterCount() != read.params.size() + values.size())
        throw DbError(u"Parameter count does not match the query: %1 expected, %2 given"_s
                          .arg(stmt->parameterCount())
                          .arg(read.params.size() + values.size()));
    int p = 0;
    for (const QVariant &v : read.params)
        stmt->bind(p++, v);
    for (qint64 v : values)
        stmt->bind(p++, QVariant::fromValue(v));
    stmt->execute();
    std::vector<int> appended;
    if (stmt->columnCount() != rows.columns())
        throw DbError(u"The table's columns changed; open it again"_s);
    bool more = stmt->next();
    while (more) {
        appended.push_back(stmt->appendRow(rows));
        more = stmt->next();
    }
    return appended;
}

// A piece starts after the last key read, not at a row offset, so read.order must sort by the key,
// ascending. With 10000 rows and pieces of 4096 the counts are 4096, 4096 and 1808, and the short
// one ends the reading; with exactly 8192 rows a third, empty piece does.
bool readFollowPiece(const FollowRead &read, const StatementMaker &prepare, RowStore &rows,
                     std::optional<qint64> &lastKey, int rowsPerPiece)
{
    QString clause;
    QList<qint64> after;
    if (lastKey) {
        clause = u" WHERE "_s + read.keyName + u" > ?"_s;
        after << *lastKey;
    }
    clause += read.order + u" LIMIT "_s + QString::number(rowsPerPiece);
    const int count = int(appendRowsWhere(read, prepare, rows, clause, after).size());
    if (count > 0) {
        qint64 last = 0;
        if (!cellKey(rows, rows.cell(rows.rows() - 1, read.keyColumn), &last))
            throw DbError(u"A row without a key in table order"_s);
        lastKey = last;
    }
    return count == rowsPerPiece;
}

FollowRows readFollowRows(const FollowRead &read, const StatementMaker &prepare, bool inPieces)
{
    FollowRows out;
    out.dataset = read.dataset;
    out.id = read.id;
    out.base = read.base;
    out.keys = read.keys;
    out.rows.reset(read.columns);
    // Keys that no longer have a row are simply absent from the result, and order and detailRanges
    // stay empty. Three keys give the marks "?, ?, ?".
    if (read.keyed()) {
        QString marks;
        for (int i = 0; i < read.keys.size(); ++i)
            marks += i ? u", ?"_s : u"?"_s;
        appendRowsWhere(read, prepare, out.rows, u" WHERE "_s + read.keyName + u" IN ("_s + marks + u')', read.keys);
        return out;
    }
    if (inPieces && read.inPieces) {
        std::optional<qint64> lastKey;
        while (readFollowPiece(read, prepare, out.rows, lastKey, kRowsPerPiece)) {
        }
    } else {
        appendRowsWhere(read, prepare, out.rows, read.order, {});
    }
    out.order = readOrder(out.rows, read.detailColumn);
    if (read.detailColumn >= 0)
        out.detailRanges = detailRangesOf(out.rows, out.order, read.detailColumn);
    return out;
}

// The order must be sorted by this column so that each key forms a single run. Keys none, 5, 5, 8
// give 5 → (1, 2) and 8 → (3, 1): a run is stored when the next key appears, the last one after
// the loop.
QHash<qint64, std::pair<int, int>> detailRangesOf(const RowStore &rows, const std::vector<int> &order, int column)
{
    QHash<qint64, std::pair<int, int>> ranges;
    ranges.reserve(qsizetype(order.size()));
    bool open = false;
    qint64 runKey = 0;
    int runStart = 0;
    for (int i = 0; i < int(order.size()); ++i) {
        qint64 k;
        if (!cellKey(rows, rows.cell(order[size_t(i)], column), &k))
            continue;
        if (open && k == runKey)
            continue;
        if (open)
            ranges.insert(runKey, {runStart, i - runStart});
        open = true;
        runKey = k;
        runStart = i;
    }
    if (open)
        ranges.insert(runKey, {runStart, int(order.size()) - runStart});
    return ranges;
}

std::vector<int> readOrder(const RowStore &rows, int detailColumn)
{
    std::vector<int> order(size_t(rows.rows()));
    for (int r = 0; r < rows.rows(); ++r)
        order[size_t(r)] = r;
    // A detail's rows in the order of their master key, rows without one first.
    if (detailColumn >= 0)
        sortRowsByKey(rows, order, detailColumn);
    return order;
}

void sortRowsByKey(const RowStore &store, std::vector<int> &rows, int column)
{
    std::vector<std::pair<qint64, int>> keyed;
    keyed.reserve(rows.size());
    std::vector<int> unkeyed;
    for (int r : rows) {
        qint64 k;
        if (cellKey(store, store.cell(r, column), &k))
            keyed.emplace_back(k, r);
        else
            unkeyed.push_back(r);
    }
    // Only the keys are compared, so rows with equal keys keep their order. Rows 0 to 3 with keys
    // 8, none, 5, 8 end up as 1, 2, 0, 3.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    rows = std::move(unkeyed);
    rows.reserve(keyed.size() + rows.size());
    for (const auto &kr : keyed)
        rows.push_back(kr.second);
}

} // namespace db
