#pragma once

#include "db/postgres/pg_catalog.h"
#include "db/postgres/pg_connect.h"
#include "db/store.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace db::pg {

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// What a statement does to the server, for what may be sent again after
// the connection was lost.
enum class Access {
    Read,  // changes nothing: sent again once on a new connection
    Write, // may change rows: never sent twice
};

// The live connection to one database, shared by a store and its
// statements: runs statements, keeps the nesting of savepoints, and makes
// the connection again after the server went away.
//
// Statements run with libpq's asynchronous calls while an event loop
// watches the connection's socket, so the program keeps painting; user
// input waits until, after a while without an answer, the wait box
// (serverWaitPrompt()) shows, whose "cancel" asks the server to stop the
// statement (and gives the connection up when the server does not answer
// that either).
//
// A connection found dead before a statement is sent is made again (with the
// password given when it was first made) and the statement goes on. A read
// that loses the connection is sent once more on a new one; a write never
// is. A statement that fails inside a transaction rolls the transaction back
// to the innermost savepoint, so it is never left refusing the next one.
// When the connection drops inside a transaction, whatever it held is gone
// (its savepoints are forgotten; rolling back to or releasing them does
// nothing). When it drops while the server commits, a new connection asks
// the server whether the transaction committed (its id is taken before
// COMMIT): committed is success, aborted a failure, and when the server
// cannot be asked the commit throws UncertainWriteError and the next
// statement asks first.
class Session {
public:
    explicit Session(QString locator);

    const QString &displayName() const { return m_displayName; }
    bool isOpen() const { return m_conn != nullptr; }
    // A statement waits for its answer (the event loop runs meanwhile).
    bool isBusy() const { return m_busy; }
    // The connection went away or was given up; the next statement makes it
    // again.
    bool connectionLost() const { return m_conn && (m_abandoned || PQstatus(m_conn.get()) != CONNECTION_OK); }
    void open();
    void close();

    // Runs one statement with text parameters (nullptr for NULL) of the
    // given types (0: the server infers it); throws DbError with the
    // server's message.
    ResultPtr run(const QByteArray &sql, int count, const uint32_t *types, const char *const *values,
                  const int *lengths, Access access);
    ResultPtr run(const QByteArray &sql, const QList<QByteArray> &params = {}, Access access = Access::Read);
    // Runs a script of several statements (the simple protocol).
    void runScript(const QByteArray &sql);

    void savepoint(const QString &name);
    void release(const QString &name);
    void rollbackTo(const QString &name);

    Store::WriteOutcome writeOutcome(const QString &token);

    // Told each time the connection is made (at open, and again after the
    // server went away or a new login): what follows the store connects
    // again at once, with the password of this login.
    void setConnectedHandler(std::function<void(const PGconn *)> handler) { m_connected = std::move(handler); }

    Catalog &catalog() { return m_catalog; }
    // The live connection, or null: for its server process id and password.
    const PGconn *connectionHandle() const { return m_conn.get(); }
    qint64 lastInsertedKey() const { return m_lastKey; }
    void setLastInsertedKey(qint64 key) { m_lastKey = key; }

private:
    struct Answer {
        ResultPtr result;       // the error, or the last result
        bool lost = false;      // the connection dropped (or was given up)
        bool cancelled = false; // the user cancelled the statement
    };

    PGconn *ready();
    void reconnect();
    void resolvePending();
    Store::WriteOutcome askOutcome(const QByteArray &xid);
    Answer roundTrip(const std::function<int(PGconn *)> &send);
    Answer await(PGconn *conn);
    ResultPtr exchange(const std::function<int(PGconn *)> &send, Access access, bool tuplesExpected);
    ResultPtr check(Answer answer, bool tuplesExpected);
    [[noreturn]] void lost(const QString &why = QString());

    QString m_locator;
    QString m_displayName;
    ConnPtr m_conn;
    QStringList m_savepoints; // open savepoints, outermost first
    Catalog m_catalog;
    qint64 m_lastKey = 0;
    bool m_busy = false;      // a statement is waiting for its answer
    bool m_abandoned = false; // given up while a statement was unanswered
    QByteArray m_pendingXid;  // a commit whose outcome is not known yet
    QHash<QString, Store::WriteOutcome> m_outcomes;
    std::function<void(const PGconn *)> m_connected;
};

} // namespace db::pg
