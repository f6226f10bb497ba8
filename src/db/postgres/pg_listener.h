#pragma once

#include "db/follow_wakeup.h"
#include "db/postgres/pg_connect.h"
#include "db/store.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace db::pg {

// What the program's own session tells its listener: the password of its
// last login (kept in memory only, as libpq keeps it with the session's
// connection), its server process (whose notices are its own) and how many
// times it logged in. Shared between the store (the window's thread) and
// the listener (the following thread).
class SessionLogin {
public:
    // The session connected (again): its password and server process.
    void loggedIn(const QByteArray &password, int backendPid);
    // The session's server process; 0 while it has none.
    int sessionPid() const { return m_sessionPid.load(); }
    // The listener's server process; 0 while it does not listen.
    int listenerPid() const { return m_listenerPid.load(); }
    void setListenerPid(int pid) { m_listenerPid.store(pid); }

    // For the listener: the password (empty: none) and the login it came with.
    QByteArray password(quint64 *login) const;
    // What wakes the listener when the session logs in again.
    void setWake(std::function<void()> wake);

    ~SessionLogin();

private:
    mutable std::mutex m_mutex;
    QByteArray m_password;
    quint64 m_logins = 0;
    std::function<void()> m_wake;
    std::atomic<int> m_sessionPid{0};
    std::atomic<int> m_listenerPid{0};
};

// Hears the change notices the server's triggers send (see
// src/store_making/changes_pg.sql) on a connection of its own, and reads
// rows again on it, for the following thread: the session's connection runs
// the user's statements, this one waits and reads. It connects with the
// settings of the program's session and the password of its last login;
// a login the server refuses is not tried again until the session logs in
// again. Notices sent by the program's own session are dropped. Each wait
// and read can be ended at once (interrupt()); a read the server leaves
// unanswered for long gives the connection up.
class PgListener final : public FollowChannel {
public:
    static constexpr const char *kChannel = "vypusknik_changes";
    static constexpr const char *kSnapshotSql = "SELECT pg_current_snapshot()::text";
    // A read unanswered this long: the connection is given up and made again.
    static constexpr int kReadTimeoutMs = 30000;

    // since: the server's snapshot (kSnapshotSql) taken before the rows were
    // read; when others committed anything after it, the first connection
    // tells that as a change of any table (their notices went to no one).
    PgListener(QString locator, QByteArray since, std::shared_ptr<SessionLogin> login);
    ~PgListener() override;

    Outcome connect(QString *message, QList<StoreChange> *changes) override;
    void disconnect() override;
    bool waitForChanges(int timeoutMs, QList<StoreChange> *changes) override;
    void wake() override { m_wake.raise(); }
    void interrupt() override { m_stop.raise(); }
    std::unique_ptr<Statement> prepare(const QString &sql) override;

    // A notice's payload "table|operation|key,key,..." as a change; false
    // for one that is not the program's.
    static bool parsePayload(const QByteArray &payload, StoreChange *change);

    // Sends sql (with parameters in the server's text format) and waits for
    // all its results; the last one comes back. Throws DbError when the
    // server refuses it, and when the connection is lost, the wait is
    // interrupted or no answer comes in time (then the connection is gone).
    struct ResultDeleter {
        void operator()(PGresult *r) const { PQclear(r); }
    };
    using Result = std::unique_ptr<PGresult, ResultDeleter>;
    Result run(const QByteArray &sql, const std::vector<QByteArray> &params, const std::vector<uint32_t> &types);

private:
    bool collect(QList<StoreChange> *changes);
    [[noreturn]] void lose(const QString &why);

    QString m_locator;
    QByteArray m_since;
    bool m_first = true;
    std::shared_ptr<SessionLogin> m_login;
    quint64 m_refusedLogin = 0; // the session's login whose password the server refused
    bool m_refused = false;
    ConnPtr m_conn;
    Wakeup m_wake;
    Wakeup m_stop;
};

} // namespace db::pg
