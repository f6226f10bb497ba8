#pragma once

#include "db/field.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

// A name quoted as the SQL standard has it: in double quotes, a double
// quote inside doubled. What Store::quoteIdentifier() gives unless a back
// end says otherwise.
QString quoteIdentifier(const QString &name);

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

// A connection of its own to the same store, for following what others
// commit: it waits for their commits and reads rows again while the
// program's own connection serves the user, so neither waits for the other.
// Made on the window's thread (Store::followChannel()); from then on used by
// one following thread only, except wake() and interrupt(), which any
// thread may call. It never asks the user anything and never shows a box.
class FollowChannel {
public:
    virtual ~FollowChannel() = default;

    enum class Outcome {
        Ready,        // connected (again)
        Failed,       // not now (the server away, …): try again later
        ServerFull,   // the server takes no more connections: try again later
        LoginRefused, // the server refused the login: wait for the program's own login
    };
    // Connects, or again after the connection was lost; message says why
    // it failed. The first connection also tells (in changes) whether
    // others committed since the store opened.
    virtual Outcome connect(QString *message, QList<StoreChange> *changes) = 0;
    virtual void disconnect() = 0;
    // Waits at most timeoutMs (or until wake()) for commits of others and
    // appends what they changed; false when the connection was lost (or,
    // not connected, after the same wait: a pause before the next try).
    virtual bool waitForChanges(int timeoutMs, QList<StoreChange> *changes) = 0;
    // Ends a wait at once (any thread).
    virtual void wake() = 0;
    // Ends a wait or a read at once, for good (any thread): the channel is
    // being given up.
    virtual void interrupt() = 0;
    // A statement that reads on this connection; throws DbError (also when
    // interrupted or when the connection is lost).
    virtual std::unique_ptr<Statement> prepare(const QString &sql) = 0;
    // A large table is read in pieces, each a short statement of its own
    // (a file: a long read would hold up others' commits).
    virtual bool readsInPieces() const { return false; }
};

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
    // A statement waits for its answer while the event loop runs (a server
    // store): nothing else may be sent until it has one.
    virtual bool isBusy() const { return false; }
    // The connection to a server was lost (or given up after a cancel that
    // went unanswered): the next statement first connects again.
    virtual bool connectionLost() const { return false; }

    // A table's or column's name quoted for this store's SQL. Both back ends
    // quote as the SQL standard does (db::quoteIdentifier); a back end with
    // a dialect of its own says so here.
    virtual QString quoteIdentifier(const QString &name) const;

    // What the current user may do to the rows of a table (named as the
    // store names it). Asked when a dataset over the table opens; a table
    // the user may only read gives a read-only dataset. Throws DbError.
    struct TableRights {
        bool insert = true;
        bool update = true;
        bool remove = true;
        bool mayWrite() const { return insert || update || remove; }
    };
    virtual TableRights tableRights(const QString &table) = 0;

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

    // ---- a change whose commit went unanswered
    enum class WriteOutcome { Stored, NotStored, Unknown };
    // What became of the unit of work an UncertainWriteError named: asks the
    // store again when it is not known yet.
    virtual WriteOutcome writeOutcome(const QString &token)
    {
        Q_UNUSED(token);
        return WriteOutcome::NotStored;
    }

    // ---- changes committed by others (other desks, other programs)
    // A connection of its own that waits for others' commits (never told
    // this store's own) and reads rows again, for a following thread; null
    // when the store cannot tell of changes. The store must be open, and
    // stays open while the channel lives.
    virtual std::unique_ptr<FollowChannel> followChannel() { return nullptr; }
};

// Asked for a password when a server wants one that its own sources (the
// password file, the environment, a service file) do not give. Gets the user
// name and the server's message (empty the first time); returns the password,
// or nothing when the user gives up. Set by the application; the store never
// keeps the password after the connection is made.
using PasswordPrompt = std::function<std::optional<QString>(const QString &user, const QString &message)>;
// The same, also told the server and database the login is for
// ("host:port" and the database's name).
using ServerPasswordPrompt = std::function<std::optional<QString>(const QString &server, const QString &database,
                                                                  const QString &user, const QString &message)>;
void setPasswordPrompt(PasswordPrompt prompt);
void setPasswordPrompt(ServerPasswordPrompt prompt);
void setPasswordPrompt(std::nullptr_t);
const ServerPasswordPrompt &passwordPrompt();

// Shown when the server has not answered a statement for a while (see
// ServerTimeouts::waitBoxMs): gets the server's name and what cancels the
// statement; returns what takes the box away again. Set by the
// application; without one the program just waits.
using ServerWaitPrompt =
    std::function<std::function<void()>(const QString &server, std::function<void()> cancel)>;
void setServerWaitPrompt(ServerWaitPrompt prompt);
const ServerWaitPrompt &serverWaitPrompt();

// While the program waits for a server in an event loop of its own (a
// statement, a connection, a host name being looked up), the user's input
// must neither reach the windows (no other action may start meanwhile) nor
// be lost. The application installs what holds it back: called as a wait
// begins, it returns what is called as the wait ends, after which the input
// held goes on to its controls, in order. Without one, input waits in the
// window system's queue until the wait box shows.
using InputHold = std::function<std::function<void()>()>;
void setInputHold(InputHold hold);
const InputHold &inputHold();

// How long the program waits for a server. A connection string's own
// connect_timeout, keepalives_* and tcp_user_timeout settings win over these.
struct ServerTimeouts {
    int connectSeconds = 5;        // connect_timeout
    int keepaliveIdleSeconds = 5;  // keepalives_idle
    int keepaliveIntervalSeconds = 5;
    int keepaliveCount = 3;
    int tcpUserTimeoutMs = 20000;  // unacknowledged data: the peer is gone
    int waitBoxMs = 1000;          // unanswered this long: the wait box shows
    int cancelGraceMs = 3000;      // after "cancel", the connection is given up
};
ServerTimeouts &serverTimeouts();

// Where the program's store lies, as its choice found it: a file, or a
// server with its connection string. A choice that failed carries the
// report instead (opening it reports that and tries nothing).
struct StoreTarget {
    enum class Kind { File, Server };
    Kind kind = Kind::File;
    QString locator;  // the file's path, or the connection string
    QString problem;  // non-empty: the store cannot be reached; this says why

    static StoreTarget file(const QString &path) { return {Kind::File, path, {}}; }
    static StoreTarget server(const QString &conninfo) { return {Kind::Server, conninfo, {}}; }
    bool isServer() const { return kind == Kind::Server; }
};

// Why a text is no connection string a server store can use (libpq's own
// reason), or an empty text when it is one.
QString connectionStringProblem(const QString &conninfo);
// Whether a connection string holds a password, as libpq reads it (a
// "password" setting, a postgresql:// address's user:password@ or
// ?password=, whatever the quoting or escapes); an empty one is none.
bool connectionStringNamesPassword(const QString &conninfo);
// The server ("host:port") and database a connection string names, with
// libpq's defaults where it names none.
std::pair<QString, QString> serverAndDatabase(const QString &conninfo);

// Whether a locator names a server (a libpq connection string or URI)
// rather than a file.
bool isServerLocator(const QString &locator);
// A store for a file path or a server connection string; not opened yet.
std::unique_ptr<Store> makeStore(const QString &locator);
// A store for a chosen target; not opened yet.
std::unique_ptr<Store> makeStore(const StoreTarget &target);

} // namespace db
