#pragma once

#include "db/rowstore.h"
#include "db/store.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace db {

class Dataset;

// What a dataset that follows the store reads again, with its own
// statement and parameters: all its rows, or those of some keys. Made on
// the window's thread (Dataset::followRead()); read on any thread.
struct FollowRead {
    Dataset *dataset = nullptr; // never touched off the window's thread
    quint64 id = 0;             // given by the follower
    quint64 base = 0;           // the dataset's own changes to its rows when planned
    QString select;             // the dataset's statement
    QString order;              // what reading all rows adds: the order
    QVariantList params;
    int columns = 0;            // the columns the dataset holds
    QList<qint64> keys;         // not empty: only the rows of these keys
    QString keyName;            // the key column, quoted; empty: none
    int keyColumn = -1;         // its column among those read
    bool inPieces = false;      // a table in the order of its automatic key
    int detailColumn = -1;      // all rows: ordered by this master key
    bool keyed() const { return !keys.isEmpty(); }
};

// What was read for a FollowRead.
struct FollowRows {
    Dataset *dataset = nullptr;
    quint64 id = 0;
    quint64 base = 0;
    QList<qint64> keys; // not empty: the rows of these keys (those still there)
    RowStore rows;
    std::vector<int> order; // all rows: in the dataset's order
    // All rows of a detail: where each master key's rows stand in order.
    QHash<qint64, std::pair<int, int>> detailRanges;
    bool keyed() const { return !keys.isEmpty(); }
};

using StatementMaker = std::function<std::unique_ptr<Statement>(const QString &sql)>;

// Reads a plan with statements prepare makes (a large table in pieces when
// asked). Throws DbError; uses nothing but the statements.
FollowRows readFollowRows(const FollowRead &read, const StatementMaker &prepare, bool inPieces);

// One piece of a table read in the order of its key: the rows after
// lastKey (all from the first without one), at most rowsPerPiece;
// appended to rows. Returns whether more may follow.
bool readFollowPiece(const FollowRead &read, const StatementMaker &prepare, RowStore &rows,
                     std::optional<qint64> &lastKey, int rowsPerPiece);

// Appends to rows those that the plan's statement + clause gives, its "?"
// bound to values after the plan's own parameters; returns where they went.
std::vector<int> appendRowsWhere(const FollowRead &read, const StatementMaker &prepare, RowStore &rows,
                                 const QString &clause, const QList<qint64> &values);

// The order of all rows of a dataset as read: as they came, a detail's by
// its master key (detailColumn >= 0).
std::vector<int> readOrder(const RowStore &rows, int detailColumn);

// Where the rows of each master key stand in a detail's order (sorted by
// the key in column): the first position and the count.
QHash<qint64, std::pair<int, int>> detailRangesOf(const RowStore &rows, const std::vector<int> &order, int column);

// Sorts rows (indexes into store) by the integer in a column, stably; rows
// without one come first.
void sortRowsByKey(const RowStore &store, std::vector<int> &rows, int column);

} // namespace db
