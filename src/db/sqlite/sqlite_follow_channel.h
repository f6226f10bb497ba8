#pragma once

#include "db/follow_wakeup.h"
#include "db/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db::sqlite {

// Follows a store file for a following thread. Commits of others are seen
// in the data version of the program's own connection (which its own
// commits leave alone), read about twice a second; the file does not tell
// which tables changed, so a change is told as one that may concern any
// table. Rows are read on a read-only connection of its own, in pieces
// (a long read would hold up the log's checkpoint after others' commits).
//
// The program's connection is serialized (it may be used from two
// threads); a look at its version waits while it is inside a transaction
// or holds an error the program has not read yet (a statement here would
// replace that error's text).
class SqliteFollowChannel final : public FollowChannel {
public:
    static constexpr int kIntervalMs = 500;

    // store: the program's connection; since: its data version when the
    // store opened (a commit of others after that is told at once).
    SqliteFollowChannel(QString path, sqlite3 *store, qint64 since);
    ~SqliteFollowChannel() override;

    Outcome connect(QString *message, QList<StoreChange> *changes) override;
    void disconnect() override;
    bool waitForChanges(int timeoutMs, QList<StoreChange> *changes) override;
    void wake() override { m_wake.raise(); }
    void interrupt() override { m_stop.raise(); }
    std::unique_ptr<Statement> prepare(const QString &sql) override;
    bool readsInPieces() const override { return true; }

    // A connection's data version, or -1 when it cannot be read now (inside
    // a transaction of that connection). For the window's thread.
    static qint64 dataVersion(sqlite3 *db);

private:
    // The program's connection's version now; -1: not now.
    qint64 othersVersion();

    QString m_path;
    sqlite3 *m_store;
    sqlite3_stmt *m_version = nullptr; // PRAGMA data_version on m_store
    qint64 m_seen;
    bool m_errorSeen = false; // an error of the program's was left alone once
    sqlite3 *m_db = nullptr;  // the reading connection
    Wakeup m_wake;
    Wakeup m_stop;
};

} // namespace db::sqlite
