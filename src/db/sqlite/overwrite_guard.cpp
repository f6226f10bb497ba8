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
    FileState state;
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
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
    struct stat log;
    if (::stat((name + "-wal").constData(), &log) == 0) {
        state.logPresent = true;
        state.logSize = log.st_size;
        state.logModifiedNs = qint64(log.st_mtim.tv_sec) * 1000000000 + log.st_mtim.tv_nsec;
        state.logFile = {quint64(log.st_dev), quint64(log.st_ino)};
    }
    return state;
}

void OverwriteGuard::remember()
{
    // The version first: a commit of others between the two readings then
    // shows later as a changed version, never as a change of the file alone.
    m_seenVersion = SqliteFollowChannel::dataVersion(m_db);
    m_seen = current();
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
    if (m_seen.logPresent && (!now.logPresent || now.logFile != m_seen.logFile))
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
    if (sameFile || othersCommitted || m_seen.logSize > 0) {
        remember();
        return false;
    }
    return true;
}

} // namespace db::sqlite
