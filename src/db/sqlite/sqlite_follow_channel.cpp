/*
 * Polls the program's connection for commits made by others and opens a second, read-only
 * connection for reading the rows. connect() opens that second connection and reports a change
 * missed since the last version seen; waitForChanges() then compares versions until one differs,
 * the time runs out or a wakeup is raised. m_seen carries the last known version across
 * reconnects, and -1 stands for a version that could not be read, which never counts as a change.
 */
#include "db/sqlite/sqlite_follow_channel.h"

#include "db/errors.h"
#include "db/sqlite/sqlite_statement.h"
#include "db/sqlite/unicode_like.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace db::sqlite {

SqliteFollowChannel::SqliteFollowChannel(QString path, sqlite3 *store, qint64 since)
    : m_path(std::move(path)), m_store(store), m_seen(since)
{
    // Prepared here, on the window's thread, like every statement of the
    // program's connection; only stepped by the following thread.
    if (sqlite3_prepare_v2(m_store, "PRAGMA data_version", -1, &m_version, nullptr) != SQLITE_OK)
        m_version = nullptr;
}

SqliteFollowChannel::~SqliteFollowChannel()
{
    // This closes only the reading connection. The version statement belongs to m_store and
    // therefore survives each reconnect until it is finalized here.
    disconnect();
    sqlite3_finalize(m_version);
}

qint64 SqliteFollowChannel::dataVersion(sqlite3 *db)
{
    // Inside a transaction of this connection the version tells nothing of
    // others; it is read again at the next look.
    if (!sqlite3_get_autocommit(db))
        return -1;
    sqlite3_stmt *stmt = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

qint64 SqliteFollowChannel::othersVersion()
{
    sqlite3_mutex *mutex = sqlite3_db_mutex(m_store);
    if (!m_version || !mutex)
        return -1;
    // Held from the error check to the reset, so that no call from the program's thread can come
    // between them and lose its error text or open a transaction.
    sqlite3_mutex_enter(mutex);
    qint64 version = -1;
    const int code = sqlite3_errcode(m_store);
    const bool error = code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
    // An error is read by the program right after the call that failed:
    // one left for a whole look has been read.
    const bool wait = error && !m_errorSeen;
    m_errorSeen = error;
    if (!wait && sqlite3_get_autocommit(m_store)) {
        if (sqlite3_step(m_version) == SQLITE_ROW)
            version = sqlite3_column_int64(m_version, 0);
        sqlite3_reset(m_version);
    }
    sqlite3_mutex_leave(mutex);
    return version;
}

FollowChannel::Outcome SqliteFollowChannel::connect(QString *message, QList<StoreChange> *changes)
{
    disconnect();
    if (m_stop.isRaised()) {
        *message = u"interrupted"_s;
        return Outcome::Failed;
    }
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Opening alone does not read the file, so this query forces SQLite to read the schema and
    // makes an unreadable or foreign file fail here rather than at the first real read.
    if (rc != SQLITE_OK || sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK
        || !registerUnicodeLike(m_db)) {
        *message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        // SQLite usually hands back a handle even when opening fails; it must still be closed, and
        // only after its message has been copied.
        disconnect();
        return Outcome::Failed;
    }
    sqlite3_busy_timeout(m_db, 3000);
    // Others' commits since the store opened.
    const qint64 now = othersVersion();
    if (now >= 0 && m_seen >= 0 && now != m_seen)
        changes->append(StoreChange{});
    if (now >= 0)
        m_seen = now;
    return Outcome::Ready;
}

void SqliteFollowChannel::disconnect()
{
    // The v2 close tolerates statements from prepare() that are still alive: SQLite frees the
    // connection when the last of them is finalized.
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteFollowChannel::waitForChanges(int timeoutMs, QList<StoreChange> *changes)
{
    if (!m_db) {
        // Not connected: a pause before the next try.
        if (waitForSocket(-1, 0, timeoutMs, &m_wake, m_stop) == WaitEnd::Woken)
            m_wake.clear();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Returning true means only that the connection is usable; whether something changed is told
    // by the list. With a timeout of 1200 ms and no change, the loop waits about 500, 500 and 200
    // ms, then looks once more and returns.
    for (;;) {
        const qint64 version = othersVersion();
        if (version >= 0 && m_seen >= 0 && version != m_seen) {
            m_seen = version;
            changes->append(StoreChange{});
            return true;
        }
        if (version >= 0)
            m_seen = version;
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0)
            return true;
        switch (waitForSocket(-1, 0, int(std::min<qint64>(left, kIntervalMs)), &m_wake, m_stop)) {
        case WaitEnd::Woken:
            m_wake.clear();
            return true;
        // The stop signal is left raised, unlike a wake, so that a following prepare() or
        // connect() also refuses to start.
        case WaitEnd::Interrupted:
            return true;
        case WaitEnd::Ready:
        case WaitEnd::TimedOut:
            break;
        }
    }
}

std::unique_ptr<Statement> SqliteFollowChannel::prepare(const QString &sql)
{
    if (m_stop.isRaised())
        throw DbError(u"interrupted"_s);
    return SqliteStatement::prepare(m_db, sql, nullptr);
}

} // namespace db::sqlite
