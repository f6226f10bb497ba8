#pragma once

#include "db/store.h"

#include <QObject>
#include <QTimer>

struct sqlite3;

namespace db::sqlite {

// Sees commits that other connections (other desks, other programs) make to
// a store file: the file's data version, which a connection's own commits
// leave alone, is read about twice a second while the event loop is idle.
// The file does not tell which tables changed, so a change is told as one
// that may concern any table.
//
// The version to compare with is the one the connection read when the store
// opened, so a commit of others made after the rows were read and before the
// watch began is seen too.
class SqliteWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 500;

    // since: the data version when the store opened (-1: the one now).
    SqliteWatch(sqlite3 *db, qint64 since, ChangeHandler handler);
    ~SqliteWatch() override;

    // The connection's data version, or -1 when it cannot be read now.
    static qint64 dataVersion(sqlite3 *db);

private:
    void poll();

    sqlite3 *m_db;
    ChangeHandler m_handler;
    QTimer m_timer;
    qint64 m_version = -1;
};

} // namespace db::sqlite
