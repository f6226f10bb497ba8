#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace db {
class Store;
}

// Copying a store's rows into another store: file to server, server to
// file, file to file.
namespace store {

// The rows of one table.
struct TableCount {
    QString table;
    qint64 rows = 0;
};

// Told of each table once its rows are copied.
using CopyProgress = std::function<void(const TableCount &copied)>;

// Copies every row of every table of the program from `from` into `to`,
// keys included, in one unit of work on `to`, and continues the automatic
// keys after the highest key copied. Both stores are open; `to` holds the
// program's tables and no rows but the marks its schema puts into "Рез"
// (they are replaced by the source's). Afterwards the rows of every table
// are counted in `to` and checked against `from`. Returns the count of each
// table, parents first. Throws db::DbError; after a failure `to` is as it was.
// A file source must pass SQLite's quick check first; a server source is
// read in one read-only REPEATABLE READ transaction, as of one moment. A
// text holding the character NUL cannot go to a server: the row is named and
// the copy refused. `progress` is told after each table, while the source's
// transaction is still open.
QList<TableCount> copyStore(db::Store &from, db::Store &to, const CopyProgress &progress = {});

// After rows were stored with their own keys: the automatic key of every
// table of the program that has rows continues after the highest key.
void continueAutomaticKeys(db::Store &store);

} // namespace store
