#include "db/sqlite/overwrite_guard.h"

#include "db/sqlite/sqlite_follow_channel.h"

#include <sqlite3.h>

#include <QFile>

#include <sys/stat.h>

namespace db::sqlite {

namespace {

constexpr int kHeaderSize = 100;

} // namespace

OverwriteGuard::OverwriteGuard(sqlite3 *db, QString path) : m_db(db), m_path(std::move(path))
{
}

OverwriteGuard::FileState OverwriteGuard::current() const
{
    // The log is looked at before and after the file: when it changed
    // meanwhile, another connection was checkpointing (writing the file,
    // then cutting the log), and the file may have been seen half written
    // with the log already cut. Then the look is taken again.
    FileState state;
    for (int attempt = 0; attempt < kLooks; ++attempt) {
        const LogState before = logState();
        state = fileState();
        state.log = logState();
        if (state.log == before)
            break;
    }
    return state;
}

OverwriteGuard::LogState OverwriteGuard::logState() const
{
    LogState log;
    struct stat st;
    if (::stat(QFile::encodeName(m_path + QLatin1String("-wal")).constData(), &st) == 0) {
        log.present = true;
        log.size = st.st_size;
        log.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        log.file = {quint64(st.st_dev), quint64(st.st_ino)};
    }
    return log;
}

OverwriteGuard::FileState OverwriteGuard::fileState() const
{
    FileState state;
    struct stat st;
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return state;
    state.present = true;
    state.size = st.st_size;
    state.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The header is read through the connection's own handle: opening and
    // closing the file once more in this process would drop the locks the
    // connection holds on it (POSIX locks belong to the process).
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods) {
        QByteArray header(kHeaderSize, '\0');
        if (file->pMethods->xRead(file, header.data(), kHeaderSize, 0) == SQLITE_OK)
            state.header = header;
    }
    return state;
}

qint64 OverwriteGuard::changeCount() const
{
    unsigned int count = 0;
    return sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &count) == SQLITE_OK ? qint64(count) : -1;
}

void OverwriteGuard::remember()
{
    // The version first: a commit of others between the two readings then
    // shows later as a changed version, never as a change of the file alone.
    m_seenVersion = SqliteFollowChannel::dataVersion(m_db);
    m_seenChanges = changeCount();
    m_seen = current();
}

bool OverwriteGuard::logReplaced() const
{
    return notTheLogSeen(logState());
}

bool OverwriteGuard::notTheLogSeen(const LogState &log) const
{
    return m_seen.log.present && (!log.present || log.file != m_seen.log.file);
}

bool OverwriteGuard::overwrittenBeforeCommit()
{
    // The connection's own change of the journal mode, and the writes
    // before it, are no copy.
    if (m_seen.journalMode() != kWalMode)
        return false;
    const FileState now = current();
    if (notTheLogSeen(now.log))
        return true;
    if (now.sameFile(m_seen))
        return false;
    if (now.journalMode() != m_seen.journalMode())
        return true;
    // The count was read again when the transaction began reading.
    const qint64 changes = changeCount();
    if (changes >= 0 && changes == m_seenChanges)
        return m_seen.log.size == 0;
    return now.writtenAfterLogCut(m_seen);
}

bool OverwriteGuard::overwritten()
{
    // The file first: a commit that changed it before this look has changed
    // the version read after it.
    const FileState now = current();
    const qint64 version = SqliteFollowChannel::dataVersion(m_db);
    const bool sameFile = now.sameFile(m_seen);
    const bool othersCommitted = version < 0 || m_seenVersion < 0 || version != m_seenVersion;
    // SQLite removes a log only when its last connection closes: the log
    // this connection writes is gone from beside the store when another
    // connection found the file replaced and let go of it.
    if (notTheLogSeen(now.log))
        return true;
    if (sameFile && !othersCommitted)
        return false;
    if (!sameFile) {
        // No connection changes the journal mode while this one has the
        // file open: a file of another mode was put there.
        if (now.journalMode() != m_seen.journalMode())
            return true;
        // Others' commits change the file before they cut the log; a copy
        // over the file comes after the log's last cut, whatever commits came
        // before.
        if (now.journalMode() == kWalMode && now.writtenAfterLogCut(m_seen))
            return true;
    }
    // Changed by commits of others, or by a connection copying committed
    // pages that were still in the log into the file.
    if (sameFile || othersCommitted || m_seen.log.size > 0) {
        remember();
        return false;
    }
    return true;
}

} // namespace db::sqlite
