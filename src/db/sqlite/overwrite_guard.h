#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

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
//
// When others committed meanwhile, the file changes by their commits too,
// and a copy may come before or after them. SQLite writes the store only by
// copying committed pages from the log, and the program's connections cut
// the log to nothing after each commit (other programs leave it full): so
// the log is cut last, after the file was written. A changed file found
// with an empty log cut well before the file was written was written after
// that cut: by something other than SQLite. So was one whose modification
// time went back (a copy keeping its source's times, cp -p). "Well before":
// the file system stamps a write with its fine clock when the file's times
// were looked at since its last change (every desk looks at each change),
// and a cut with its coarse clock, which lags behind by a tick and more on
// a busy machine: a cut may bear an earlier time than the writes before it.
// So a copy within kStampSlackNs of the last commit's cut looks like that
// commit (the desk that committed last, and every desk that looked at the
// file since, still tell it: their data version has not changed). A file in
// rollback-journal mode has no log: there a copy after others' commits is
// taken for one of them (SQLite itself then reads the copy afresh, its
// header's change counter having changed). A file whose header names
// another journal mode than before was put there by a copy: no connection
// can change the mode while another has the file open. A log that is no
// longer the one beside the store (another connection found the store
// overwritten and let go of its log; the next opener made a new one) means
// the store was replaced too: SQLite removes a log only when its last
// connection closes.
class OverwriteGuard {
public:
    OverwriteGuard(sqlite3 *db, QString path);

    // Remembers the file as it is now, with the connection's data version.
    // Called after opening and after each commit of the connection (outside
    // any transaction of its own).
    void remember();

    // Whether the file was overwritten since the look before this
    // connection's transaction, looked at as the transaction commits (from
    // SQLite's commit hook: the write lock held, nothing of the transaction
    // in the log yet, so that refusing turns the commit into a rollback).
    // No other connection can commit now; when none did since the look,
    // the file changed only by a copy, unless the log then still held
    // committed pages that a checkpoint may have copied into the file. When
    // others did, as overwritten(). Runs no SQL on the connection.
    bool overwrittenBeforeCommit();

    // Whether the log beside the store is no longer the one this connection
    // writes (another connection found the file overwritten and let go of
    // it): a commit that went into it is not in the store.
    bool logReplaced() const;

    // Whether the file changed since it was remembered other than by a
    // commit (before a write transaction, outside any transaction). A change
    // by commits of others is remembered and is none.
    bool overwritten();

    // How much earlier than the file's last write the log's cut may be
    // stamped, the file system's coarse clock lagging behind its fine one.
    static constexpr qint64 kStampSlackNs = 1000000000;

private:
    static constexpr int kWalMode = 2;
    static constexpr int kLooks = 5;
    struct LogState {
        bool present = false;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        std::pair<quint64, quint64> file; // device and inode
        bool operator==(const LogState &) const = default;
    };
    struct FileState {
        bool present = false;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        QByteArray header;
        LogState log;
        // Written after the log was last cut, or given an earlier time than
        // before (see above).
        bool writtenAfterLogCut(const FileState &before) const
        {
            return present && log.size == 0
                && (!log.present || modifiedNs > log.modifiedNs + kStampSlackNs || modifiedNs < before.modifiedNs);
        }
        // The header's file format versions: 2 in write-ahead-log mode, 1 with
        // a rollback journal (0: no header read).
        int journalMode() const { return header.size() > 19 ? int(quint8(header[18])) : 0; }
        bool sameFile(const FileState &other) const
        {
            return present == other.present && size == other.size && modifiedNs == other.modifiedNs
                && header == other.header;
        }
    };
    // The file and its log, seen between two checkpoints.
    FileState current() const;
    FileState fileState() const;
    LogState logState() const;
    // The log beside the store is gone, or another file than when the file
    // was remembered.
    bool notTheLogSeen(const LogState &log) const;

    sqlite3 *m_db;
    QString m_path;
    FileState m_seen;
    qint64 m_seenVersion = -1; // -1: not known, a change is taken as a commit's
    // The pager's own count of changes (this connection's commits too), as
    // read without SQL; -1: not known.
    qint64 m_seenChanges = -1;
    qint64 changeCount() const;
};

} // namespace db::sqlite
