#pragma once

#include "db/postgres/pg_catalog.h"
#include "db/postgres/pg_connect.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace db::pg {

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// The live connection to one database, shared by a store and its
// statements: runs statements, keeps the nesting of savepoints, and
// reconnects after the server went away.
//
// A statement that fails inside a transaction rolls the transaction back to
// the innermost savepoint, so it is never left refusing the next statement.
// When the connection drops, the statement throws "The connection to the
// server ... was lost"; whatever the open transaction held is gone (its
// savepoints are forgotten, rolling back to or releasing them does nothing)
// and the next statement first reconnects. Nothing is ever sent twice.
class Session {
public:
    explicit Session(QString locator);

    const QString &displayName() const { return m_displayName; }
    bool isOpen() const { return m_conn != nullptr; }
    void open();
    void close();

    // Runs one statement with text parameters (nullptr for NULL) of the
    // given types (0: the server infers it); throws DbError with the
    // server's message.
    ResultPtr run(const QByteArray &sql, int count, const uint32_t *types, const char *const *values,
                  const int *lengths);
    ResultPtr run(const QByteArray &sql, const QList<QByteArray> &params = {});
    // Runs a script of several statements (the simple protocol).
    void runScript(const QByteArray &sql);

    void savepoint(const QString &name);
    void release(const QString &name);
    void rollbackTo(const QString &name);

    Catalog &catalog() { return m_catalog; }
    // The live connection, or null: for its server process id and password.
    const PGconn *connectionHandle() const { return m_conn.get(); }
    qint64 lastInsertedKey() const { return m_lastKey; }
    void setLastInsertedKey(qint64 key) { m_lastKey = key; }

private:
    PGconn *connection();
    ResultPtr check(PGresult *raw, bool tuplesExpected);
    [[noreturn]] void lost();

    QString m_locator;
    QString m_displayName;
    ConnPtr m_conn;
    QStringList m_savepoints; // open savepoints, outermost first
    Catalog m_catalog;
    qint64 m_lastKey = 0;
};

} // namespace db::pg
