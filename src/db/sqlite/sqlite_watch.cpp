/*
 * Polls SQLite's data_version on a timer and calls the handler when the number differs from the
 * baseline that the constructor sets and poll() moves.
 */
#include "db/sqlite/sqlite_watch.h"

#include <sqlite3.h>

namespace db::sqlite {

SqliteWatch::SqliteWatch(sqlite3 *db, qint64 since, ChangeHandler handler)
    : m_db(db), m_handler(std::move(handler))
{
    m_version = since >= 0 ? since : dataVersion(db);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SqliteWatch::poll);
    m_timer.start(kIntervalMs);
}

SqliteWatch::~SqliteWatch() = default;

qint64 SqliteWatch::dataVersion(sqlite3 *db)
{
    // Inside a transaction of this connection the version tells nothing of
    // others; it is read again at the next tick.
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

void SqliteWatch::poll()
{
    const qint64 version = dataVersion(m_db);
    // The old baseline stays, so a commit by others during this connection's transaction is still
    // reported afterwards.
    if (version < 0)
        return;
    if (m_version >= 0 && version != m_version) {
        // Moved before the call, so a tick from an event loop nested in the handler does not
        // report this change again.
        m_version = version;
        m_handler({StoreChange{}});
        return;
    }
    m_version = version;
}

} // namespace db::sqlite
