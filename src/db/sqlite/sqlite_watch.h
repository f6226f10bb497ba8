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
class SqliteWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 500;

    SqliteWatch(sqlite3 *db, ChangeHandler handler);
    ~SqliteWatch() override;

private:
    // The connection's data version, or -1 when it cannot be read now.
    qint64 dataVersion() const;
    void poll();

    sqlite3 *m_db;
    ChangeHandler m_handler;
    QTimer m_timer;
    qint64 m_version = -1;
};

} // namespace db::sqlite
