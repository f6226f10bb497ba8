#pragma once

#include <QString>

struct sqlite3;

namespace db::sqlite {

// What the user is told of an SQLite failure on the store file: the
// program's own Russian sentence first where SQLite's words alone would
// leave the user with English only (a full disk, an input/output error of
// the file), SQLite's words after it; any other failure in SQLite's words,
// as before. storePath may be empty (a connection that only reads for the
// following thread).
QString errorText(int extendedCode, const QString &sqliteWords, const QString &storePath);

// The same for the connection's last failure.
QString errorText(sqlite3 *db, const QString &storePath);

} // namespace db::sqlite
