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
    if (::stat((name + "-wal").constData(), &log) == 0)
        state.logSize = log.st_size;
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
    if (sameFile && !othersCommitted)
        return false;
    // Changed by commits of others, or by a connection copying committed
    // pages that were still in the log into the file.
    if (sameFile || othersCommitted || m_seen.logSize > 0) {
        remember();
        return false;
    }
    return true;
}

} // namespace db::sqlite
