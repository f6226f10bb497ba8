#pragma once

#include "db/postgres/pg_catalog.h"
#include "db/postgres/pg_connect.h"
#include "db/store.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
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

// What a session tells others, on its own thread.
class SessionEvents : public QObject {
    Q_OBJECT
signals:
    // The session made its connection again: after the server went away or
    // was restarted, or with a password given anew after the server refused
    // the one it had. Whoever waits for the server to take logins again
    // (the listener) may try now.
    void reconnected();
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
// COMMIT): committed is success, aborted a failure. A server that has not
// seen the old connection go (only the program's side of the line was cut)
// still holds its transaction open, with its row locks: the new connection
// ends that server process (the same role may), and the answer is final at
// once. When the server cannot be asked, the commit throws
// UncertainWriteError; reads go on meanwhile, and the next write first
// settles what became of it (see pg_commit_outcome.cpp). A server that
// refuses the login the session had (its password changed) asks the user
// for the password anew, once per action (see pg_reconnect.cpp).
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

    Catalog &catalog() { return m_catalog; }
    SessionEvents &events() { return m_events; }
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

    // A transaction the server may still hold for a connection that is
    // gone: the server process that ran it and, for a lost COMMIT, its id.
    struct InDoubt {
        int backendPid = 0;
        QByteArray xid;
        bool isEmpty() const { return backendPid == 0 && xid.isEmpty(); }
    };

    PGconn *ready();
    void reconnect();
    void forgetTransaction();
    // pg_commit_outcome.cpp
    Store::WriteOutcome settle(const InDoubt &doubt);
    void settleBeforeWriting();
    ResultPtr ask(const QByteArray &sql, const QList<QByteArray> &params);
    QByteArray transactionStatus(const QByteArray &xid);

    Answer roundTrip(const std::function<int(PGconn *)> &send);
    Answer await(PGconn *conn);
    // writes: the statement may change rows (or begins a transaction that
    // will): a commit left in doubt is settled first.
    ResultPtr exchange(const std::function<int(PGconn *)> &send, Access access, bool tuplesExpected,
                       bool writes);
    ResultPtr check(Answer answer, bool tuplesExpected);
    QString statementError(PGresult *res) const;
    [[noreturn]] void lost(const QString &why = QString());

    QString m_locator;
    QString m_displayName;
    ConnPtr m_conn;
    QStringList m_savepoints; // open savepoints, outermost first
    Catalog m_catalog;
    qint64 m_lastKey = 0;
    bool m_busy = false;      // a statement is waiting for its answer
    bool m_abandoned = false; // given up while a statement was unanswered
    int m_backendPid = 0;     // the server process of the connection (libpq forgets it once the connection breaks)
    InDoubt m_inDoubt;        // settled before the next write
    QHash<QString, Store::WriteOutcome> m_outcomes;
    SessionEvents m_events;
};

} // namespace db::pg
