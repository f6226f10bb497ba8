#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace db::sqlite {

// Tells a store file overwritten in place (a backup copied over it while
// the program runs: the same file, the same folder) from the commits of
// other connections, which change the file too.
//
// A copy writes the file without going through SQLite: the log and its
// index stay as they were, so the connection's data version does not
// change and its cached pages stay valid in its eyes. A commit of another
// connection always changes the data version. So the guard remembers the
// file's size, modification time and header (the first 100 bytes, read
// through the connection's own file handle), the length of the log and the
// data version after each commit of its own connection; a file found
// changed while the data version is not, with an empty log then (a log that
// still held committed pages may be copied into the file by any connection
// at any time), was written by something other than SQLite.
class OverwriteGuard {
public:
    OverwriteGuard(sqlite3 *db, QString path);

    // Remembers the file as it is now, with the connection's data version.
    // Called after opening and after each commit of the connection (outside
    // any transaction of its own).
    void remember();

    // Whether the file changed since it was remembered other than by a
    // commit (before a write transaction, outside any transaction). A change
    // by commits of others is remembered and is none.
    bool overwritten();

private:
    struct FileState {
        bool present = false;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        QByteArray header;
        qint64 logSize = 0;
        bool sameFile(const FileState &other) const
        {
            return present == other.present && size == other.size && modifiedNs == other.modifiedNs
                && header == other.header;
        }
    };
    FileState current() const;

    sqlite3 *m_db;
    QString m_path;
    FileState m_seen;
    qint64 m_seenVersion = -1; // -1: not known, a change is taken as a commit's
};

} // namespace db::sqlite
