#pragma once

#include "db/field.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace db {

class RowStore;
struct Cell;

// What the engine learns of one column of a result.
struct ColumnInfo {
    QString name;          // the column's name in the result
    QString originTable;   // the table it is read from; empty for an expression
    QString originColumn;  // its name in that table
    FieldType type = FieldType::Text; // value class; AutoInc for an automatic key
    bool typeKnown = false;           // false: an expression no row has told the class of yet
    int size = 0;                     // declared size of a text column; 0: none
};

// A prepared statement with positional "?" parameters. Values reach the
// store only as parameters. Every failure throws DbError with the store's
// text (the caller adds the dataset's name).
class Statement {
public:
    virtual ~Statement() = default;

    virtual int parameterCount() const = 0;
    // Binds parameter index (0-based). Null/invalid binds NULL; bool, integer,
    // double, QDate, QDateTime and text keep their class.
    virtual void bind(int index, const QVariant &value) = 0;
    // Binds a value as the engine holds it in its row store.
    virtual void bind(int index, const RowStore &rows, const Cell &cell) = 0;

    // Runs the statement with the bound values. A query stands before its
    // first row; call next() to reach it.
    virtual void execute() = 0;
    // Moves to the next result row; false after the last.
    virtual bool next() = 0;

    virtual int columnCount() const = 0;
    // Metadata of a result column; valid after execute(). For an expression
    // column the class follows the current row's value when it has one.
    virtual ColumnInfo column(int c) const = 0;
    // Appends the current row to rows (which has columnCount() columns),
    // reading each value once; returns the new row's index. Integers and
    // flags become Int cells (flags 0/1), reals Real, text and date-times
    // Text (dates as ISO 8601: "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss").
    virtual int appendRow(RowStore &rows) const = 0;
    // The current row's value in the same classes (qint64, double, QString;
    // null QVariant for NULL).
    virtual QVariant value(int c) const = 0;

    // Rows changed by the statement just run (INSERT, UPDATE, DELETE).
    virtual qint64 changedRows() const = 0;
};

// Rows others committed to one table. The store tells what it knows: the
// keys ("Код") of the rows inserted, changed or deleted, or none when any
// row of the table may have changed. An empty table name: any table may
// have changed (a store that cannot tell, or notices that may have been
// missed while a watch was broken).
struct StoreChange {
    QString table;
    QList<qint64> keys;
    bool wholeTable() const { return keys.isEmpty(); }
};
using ChangeHandler = std::function<void(const QList<StoreChange> &changes)>;

// One open store: an SQLite file or a PostgreSQL database. The engine talks
// to it only through this interface.
class Store {
public:
    virtual ~Store() = default;

    // The file or server as messages name it.
    virtual QString displayName() const = 0;
    virtual bool isOpen() const = 0;
    // Opens it (never creates one); throws DbError with a text that names
    // the file or server.
    virtual void open() = 0;
    virtual void close() = 0;

    // Prepares a statement; throws DbError.
    virtual std::unique_ptr<Statement> prepare(const QString &sql) = 0;
    // The automatic key the last INSERT on this store gave.
    virtual qint64 lastInsertedKey() = 0;

    // Nested units of work: the first savepoint opens a transaction, its
    // release commits it, a rollback undoes everything since the savepoint.
    virtual void savepoint(const QString &name) = 0;
    virtual void release(const QString &name) = 0;
    virtual void rollbackTo(const QString &name) = 0;

    // Runs one statement without result rows; values only as parameters.
    // Returns the number of rows it changed.
    qint64 exec(const QString &sql, const QVariantList &params = {});

    // ---- making and filling stores (the store tools)
    // The SQL dialect of the store's definitions: "sqlite" or "postgresql";
    // picks the schema a new store is made with.
    virtual QString schemaDialect() const = 0;
    // Runs a script of several statements without parameters (a schema).
    virtual void execScript(const QString &sql) = 0;
    // The program's tables present in the store (user tables only).
    virtual QStringList tableNames() = 0;
    // After rows were stored with their own keys: the automatic key of
    // table continues after the highest key stored.
    virtual void continueKeysAfterMax(const QString &table, const QString &keyColumn) = 0;

    // ---- changes committed by others (other desks, other programs)
    // Starts telling handler, from the event loop, which tables others
    // changed since it last told; this store's own commits are not told.
    // Returns false when the store cannot tell (then nothing is told). The
    // store must be open; stopWatching() (or close()) ends it.
    virtual bool watchChanges(ChangeHandler handler)
    {
        Q_UNUSED(handler);
        return false;
    }
    virtual void stopWatching() {}
};

// Asked for a password when a server wants one that its own sources (the
// password file, the environment, a service file) do not give. Gets the user
// name and the server's message (empty the first time); returns the password,
// or nothing when the user gives up. Set by the application; the store never
// keeps the password after the connection is made.
using PasswordPrompt = std::function<std::optional<QString>(const QString &user, const QString &message)>;
void setPasswordPrompt(PasswordPrompt prompt);
const PasswordPrompt &passwordPrompt();

// Whether a locator names a server (a libpq connection string or URI)
// rather than a file.
bool isServerLocator(const QString &locator);
// A store for a file path or a server connection string; not opened yet.
std::unique_ptr<Store> makeStore(const QString &locator);

} // namespace db
