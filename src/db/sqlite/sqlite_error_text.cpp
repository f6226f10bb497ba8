/*
 * Builds the text for an SQLite failure, choosing the sentence by the primary result code and
 * adding SQLite's own words in brackets.
 */
#include "db/sqlite/sqlite_error_text.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace db::sqlite {

QString errorText(int extendedCode, const QString &sqliteWords, const QString &storePath)
{
    const QString file = storePath.isEmpty() ? u"файл базы данных"_s : u"файл базы данных \"%1\""_s.arg(storePath);
    QString sentence;
    // The low byte is the primary code: SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10,
    // SQLITE_IOERR, so the extended variants share one sentence.
    switch (extendedCode & 0xff) {
    case SQLITE_FULL:
        sentence = u"Не удалось записать в %1: на диске нет места."_s.arg(file);
        break;
    case SQLITE_IOERR:
        sentence = u"Не удалось прочитать или записать %1: ошибка ввода-вывода."_s.arg(file);
        break;
    default:
        return sqliteWords;
    }
    return sqliteWords.isEmpty() ? sentence : sentence + u" ("_s + sqliteWords + u')';
}

QString errorText(sqlite3 *db, const QString &storePath)
{
    return errorText(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), storePath);
}

} // namespace db::sqlite
