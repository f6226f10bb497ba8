#pragma once

#include "db/store.h"

#include <memory>

#include <sys/types.h>

class QFileSystemWatcher;

using namespace Qt::StringLiterals;

struct sqlite3;

namespace db::sqlite {

class OverwriteGuard;

// An SQLite store file, opened read-write and never created. It remembers
// which file it opened (device and inode): once the path names another file
// or none (the file was replaced or removed while the program ran), or the
// file was overwritten in place (a backup copied over it), every read and
// write is refused and closing leaves the path and its neighbours alone.
// Each committed transaction is copied from the log into the file at once
// and the log cut to nothing, so a file put in the store's place between two
// posts never meets an old log. A store that can only be read leaves no log
// or index behind.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(QString path);
    ~SqliteStore() override;

    QString displayName() const override { return m_absolute; }
    bool isOpen() const override { return m_db != nullptr; }
    void open() override;
    void close() override;

    std::unique_ptr<Statement> prepare(const QString &sql) override;
    qint64 lastInsertedKey() override;

    void savepoint(const QString &name) override;
    void release(const QString &name) override;
    void rollbackTo(const QString &name) override;
    // A file opened read-only (or one SQLite could only open so, not being
    // writable) may only be read; otherwise every table may be written.
    TableRights tableRights(const QString &table) override;

    QString schemaDialect() const override { return u"sqlite"_s; }
    void execScript(const QString &sql) override;
    QStringList tableNames() override;
    void continueKeysAfterMax(const QString &table, const QString &keyColumn) override;

    // Its channel must be given up before the store closes.
    std::unique_ptr<FollowChannel> followChannel() override;

    sqlite3 *handle() const { return m_db; }
    static constexpr int kBusyTimeoutMs = 3000;
    static constexpr int kCheckpointAttempts = 200;

    // Throws when the path no longer names the file opened, or the file was
    // overwritten by something other than a commit. Called before each
    // statement or savepoint outside a transaction.
    void checkIdentity();
    // The file was replaced or overwritten: what the user is told.
    bool isLost() const { return m_lost; }
    QString lostText() const;

private:
    struct FileId {
        bool valid = false;
        dev_t dev = 0;
        ino_t ino = 0;
        bool operator==(const FileId &) const = default;
    };
    static FileId idOf(const QString &path);
    [[noreturn]] void failOpen(const QString &text, bool locked);
    void markLost();
    // Called by SQLite as a transaction of this connection commits (the
    // write lock held): a file overwritten since the look before the
    // transaction turns the commit into a rollback.
    int beforeCommit();
    // Called by SQLite after each transaction this connection commits (the
    // write lock already released): the log is copied into the store and
    // cut to nothing, so no committed change lives in the log between two
    // posts. A file put in the store's place between posts (a restored
    // backup) then finds no old frames beside it, whatever becomes of this
    // program. When a reader of another connection holds the log, the busy
    // timeout waits for it; if it still holds it, the next commit or the
    // close tries again. Then the guard remembers the file as this commit
    // left it. A commit whose log another connection let go of meanwhile
    // (it found the file overwritten) fails its statement.
    int afterCommit();
    // Marks the store lost when something other than SQLite wrote its file.
    void checkNotOverwritten();
    void watchFolder();
    void removeOldLog();

    QString m_absolute;
    sqlite3 *m_db = nullptr;
    FileId m_file;     // the store file as opened
    FileId m_wal;      // its write-ahead log and shared index, as opened
    FileId m_shm;
    bool m_lost = false;
    bool m_readOnly = false; // the store can only be read
    bool m_madeWal = false;  // the log and index did not exist before open()
    bool m_madeShm = false;
    std::unique_ptr<QFileSystemWatcher> m_watcher; // the store's folder
    qint64 m_openVersion = -1;            // the data version when it opened
    std::unique_ptr<OverwriteGuard> m_guard; // the file as this connection last left it
};

} // namespace db::sqlite
