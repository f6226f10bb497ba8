#pragma once

#include "db/postgres/pg_connect.h"
#include "db/store.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace db::pg {

// Hears the change notices the server's triggers send (see
// src/store_making/changes_pg.sql) on a connection of its own, made with the
// settings of the program's session (and the password it used, which is
// neither logged nor kept): the session's connection runs statements, this
// one only waits. Connecting, listening and waiting all run from the event
// loop on the socket (never blocking it, even when the server does not
// answer). Notices sent by the program's own session are dropped. A
// connection that is lost is made again (first at once, then after longer
// pauses), listens again and then tells that any table may have changed,
// since notices sent meanwhile are gone.
class PgListener : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kChannel = "vypusknik_changes";

    // session: the session's live connection, or null (for its backend's
    // process id and its password).
    PgListener(QString locator, std::function<const PGconn *()> session, ChangeHandler handler);
    ~PgListener() override;

    // Connects and listens; when that fails, goes on trying from the event
    // loop (and tells, once listening, that any table may have changed).
    // since: the server's snapshot (kSnapshotSql) taken before the rows were
    // read; when others committed anything after it, that is told as a
    // change of any table (their notices went to no one).
    bool start(const QByteArray &since);
    static constexpr const char *kSnapshotSql = "SELECT pg_current_snapshot()::text";
    bool isListening() const { return m_phase == Phase::Listening; }
    // The server process of the listening connection; 0 while there is none.
    int backendPid() const;

    // A notice's payload "table|operation|key,key,..." as a change; false
    // for one that is not the program's.
    static bool parsePayload(const QByteArray &payload, StoreChange *change);

private:
    enum class Phase { Idle, Connecting, Subscribing, Listening };

    ConnPtr connectNow(bool blocking) const;
    void beginConnect();
    void connecting();
    void subscribing();
    void listening();
    void watchSocket(QSocketNotifier::Type type);
    void socketReady();
    void failed();

    QString m_locator;
    std::function<const PGconn *()> m_session;
    ChangeHandler m_handler;
    ConnPtr m_conn;
    Phase m_phase = Phase::Idle;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_retry;
    QTimer m_deadline; // a connection attempt that takes too long is given up
    int m_retryMs = 0;
};

} // namespace db::pg
