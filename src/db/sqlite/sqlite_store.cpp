#include "db/sqlite/sqlite_store.h"

#include "db/errors.h"
#include "db/sqlite/overwrite_guard.h"
#include "db/sqlite/sqlite_error_text.h"
#include "db/sqlite/sqlite_statement.h"
#include "db/sqlite/sqlite_follow_channel.h"
#include "db/sqlite/unicode_like.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace db::sqlite {

namespace {


// Whether any connection has the shared index open: each one holds a read
// lock on its "dead man switch" byte (the unix VFS's layout) while it is
// open. An open-file-description query sees the locks of this process too.
bool sharedIndexInUse(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    constexpr off_t kDeadManSwitch = (22 + 8) * 4 + 8;
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kDeadManSwitch;
    lock.l_len = 1;
    const bool inUse = ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    ::close(fd);
    return inUse;
}

} // namespace

SqliteStore::SqliteStore(QString path) : m_absolute(QFileInfo(path).absoluteFilePath())
{
}

SqliteStore::~SqliteStore()
{
    close();
}

SqliteStore::FileId SqliteStore::idOf(const QString &path)
{
    FileId id;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.valid = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    return id;
}

void SqliteStore::failOpen(const QString &text, bool locked)
{
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    const QString message = u"Cannot open the database file '%1': %2"_s.arg(m_absolute, text);
    if (locked)
        throw StoreLockedError(message);
    throw DbError(message);
}

void SqliteStore::open()
{
    if (m_db)
        return;
    if (!QFileInfo::exists(m_absolute))
        throw DbError(u"Could not find file '%1'."_s.arg(m_absolute));
    m_lost = false;
    const FileId walBefore = idOf(m_absolute + u"-wal"_s);
    const FileId shmBefore = idOf(m_absolute + u"-shm"_s);
    // Serialized: the following thread reads the connection's data version
    // (see SqliteFollowChannel).
    const int rc = sqlite3_open_v2(QFile::encodeName(m_absolute).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK)
        failOpen(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc)), false);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // Reading the schema tells a store from any other file, and a store
    // that another program holds exclusively.
    for (const char *sql : {"SELECT count(*) FROM sqlite_master", "PRAGMA foreign_keys = ON"}) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            const int code = sqlite3_errcode(m_db);
            failOpen(QString::fromUtf8(sqlite3_errmsg(m_db)), code == SQLITE_BUSY || code == SQLITE_LOCKED);
        }
    }
    if (!registerUnicodeLike(m_db))
        failOpen(QString::fromUtf8(sqlite3_errmsg(m_db)), false);
    m_guard = std::make_unique<OverwriteGuard>(m_db, m_absolute);
    sqlite3_commit_hook(m_db, [](void *store) { return static_cast<SqliteStore *>(store)->beforeCommit(); }, this);
    sqlite3_wal_hook(
        m_db, [](void *store, sqlite3 *, const char *, int) { return static_cast<SqliteStore *>(store)->afterCommit(); },
        this);
    m_openVersion = SqliteFollowChannel::dataVersion(m_db);
    m_guard->remember();
    m_file = idOf(m_absolute);
    m_wal = idOf(m_absolute + u"-wal"_s);
    m_shm = idOf(m_absolute + u"-shm"_s);
    // A store the program may only read (the file or its folder is not
    // writable for the user) cannot clean up after itself on close: the log
    // and index SQLite made for it are removed then by the program.
    m_readOnly = sqlite3_db_readonly(m_db, "main") == 1;
    m_madeWal = !walBefore.valid && m_wal.valid;
    m_madeShm = !shmBefore.valid && m_shm.valid;
    watchFolder();
}

void SqliteStore::watchFolder()
{
    // A file moved or copied over the store while the program runs: the
    // program lets go of the log and index at once, so that other readers of
    // the new file (the sqlite3 shell, a second desk) make their own instead
    // of taking this connection's, which still describe the old file.
    m_watcher = std::make_unique<QFileSystemWatcher>(QStringList{QFileInfo(m_absolute).absolutePath()});
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(), [this] {
        if (m_db && !m_lost && idOf(m_absolute) != m_file) {
            markLost();
            removeOldLog();
        }
    });
    // A copy in place changes the file, not the folder: each change of the
    // file (others' commits too) is looked at between two transactions of
    // this connection, so that a desk that is only reading lets go of the
    // old log at once, before a desk started on the copy takes it up.
    m_watcher->addPath(m_absolute);
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(), [this] {
        if (m_db && sqlite3_get_autocommit(m_db))
            checkNotOverwritten();
    });
}

int SqliteStore::beforeCommit()
{
    // A backup copied over the file since the look before the transaction:
    // the commit becomes a rollback, and the post is refused.
    if (!m_lost && m_guard->overwrittenBeforeCommit()) {
        markLost();
        removeOldLog();
    }
    return m_lost ? 1 : 0;
}

int SqliteStore::afterCommit()
{
    // Another connection found the file overwritten while this commit was
    // written and let go of the log: the commit went with it.
    if (!m_lost && (idOf(m_absolute) != m_file || m_guard->logReplaced())) {
        markLost();
        removeOldLog();
    }
    if (!m_lost) {
        // Another connection's checkpoint (one of others' commits, or a
        // closing desk) holds the log for a moment: this commit's pages are
        // copied once it is done, not left in the log until the next post.
        for (int attempt = 0; attempt < kCheckpointAttempts; ++attempt) {
            int logFrames = -1, copied = -1;
            const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copied);
            if (rc != SQLITE_BUSY || logFrames >= 0)
                break;
            sqlite3_sleep(1);
        }
        m_guard->remember();
    }
    return m_lost ? SQLITE_IOERR : SQLITE_OK;
}

void SqliteStore::removeOldLog()
{
    // The log and index of the file that is gone must not be taken for those
    // of the file now under its name: remove them, and only them.
    for (const auto &[suffix, id] : {std::pair{u"-wal"_s, m_wal}, std::pair{u"-shm"_s, m_shm}}) {
        const QString path = m_absolute + suffix;
        if (id.valid && idOf(path) == id)
            QFile::remove(path);
    }
}

void SqliteStore::markLost()
{
    if (m_lost)
        return;
    m_lost = true;
    // Closing must not write the log into whatever file now has the name.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void SqliteStore::checkIdentity()
{
    if (!m_lost && idOf(m_absolute) != m_file)
        markLost();
    checkNotOverwritten();
    if (m_lost)
        throw DbError(lostText());
}

QString SqliteStore::lostText() const
{
    return u"Файл базы данных \"%1\" заменён или удалён, пока программа работала; перезапустите программу."_s.arg(
        m_absolute);
}

void SqliteStore::checkNotOverwritten()
{
    // A backup copied over the store keeps the file and its folder: its
    // pages must meet neither this connection's cached ones nor its log.
    if (!m_lost && m_guard && m_guard->overwritten()) {
        markLost();
        removeOldLog();
    }
}

std::unique_ptr<FollowChannel> SqliteStore::followChannel()
{
    if (!m_db)
        return nullptr;
    return std::make_unique<SqliteFollowChannel>(m_absolute, m_db, m_openVersion);
}

void SqliteStore::close()
{
    if (!m_db)
        return;
    m_watcher.reset();
    if (idOf(m_absolute) != m_file)
        markLost();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_guard.reset();
    if (m_readOnly && !m_lost) {
        // Only what this connection made, only while nobody else uses it,
        // and a log only when it holds nothing.
        const QString wal = m_absolute + u"-wal"_s, shm = m_absolute + u"-shm"_s;
        if (m_madeShm && idOf(shm) == m_shm && !sharedIndexInUse(shm)) {
            if (m_madeWal && idOf(wal) == m_wal && QFileInfo(wal).size() == 0)
                QFile::remove(wal);
            QFile::remove(shm);
        }
    }
    if (m_lost)
        removeOldLog();
}

std::unique_ptr<Statement> SqliteStore::prepare(const QString &sql)
{
    return SqliteStatement::prepare(m_db, sql, this);
}

qint64 SqliteStore::lastInsertedKey()
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

void SqliteStore::savepoint(const QString &name)
{
    if (m_db && sqlite3_get_autocommit(m_db))
        checkIdentity();
    exec(u"SAVEPOINT "_s + quoteIdentifier(name));
}

void SqliteStore::release(const QString &name)
{
    exec(u"RELEASE "_s + quoteIdentifier(name));
}

void SqliteStore::rollbackTo(const QString &name)
{
    exec(u"ROLLBACK TO "_s + quoteIdentifier(name));
}

void SqliteStore::execScript(const QString &sql)
{
    if (!m_db)
        throw DbError(u"Connection is not open."_s);
    checkIdentity();
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = m_lost ? lostText()
                                       : errorText(sqlite3_extended_errcode(m_db),
                                                   QString::fromUtf8(error ? error : sqlite3_errmsg(m_db)), m_absolute);
        sqlite3_free(error);
        throw DbError(message);
    }
}

QStringList SqliteStore::tableNames()
{
    auto stmt = prepare(
        u"SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_' ORDER BY name"_s);
    stmt->execute();
    QStringList names;
    while (stmt->next())
        names << stmt->value(0).toString();
    return names;
}

void SqliteStore::continueKeysAfterMax(const QString &table, const QString &keyColumn)
{
    savepoint(u"vypusknik_keys"_s);
    try {
        exec(u"DELETE FROM sqlite_sequence WHERE name = ?"_s, {table});
        exec(u"INSERT INTO sqlite_sequence (name, seq) SELECT ?, coalesce(max(%1), 0) FROM %2"_s
                 .arg(quoteIdentifier(keyColumn), quoteIdentifier(table)),
             {table});
        release(u"vypusknik_keys"_s);
    } catch (const DbError &) {
        rollbackTo(u"vypusknik_keys"_s);
        release(u"vypusknik_keys"_s);
        throw;
    }
}

Store::TableRights SqliteStore::tableRights(const QString &)
{
    const bool readOnly = !m_db || sqlite3_db_readonly(m_db, "main") == 1;
    return TableRights{!readOnly, !readOnly, !readOnly};
}

} // namespace db::sqlite
