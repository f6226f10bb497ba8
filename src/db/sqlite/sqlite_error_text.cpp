#include "db/sqlite/sqlite_error_text.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace db::sqlite {

QString errorText(int extendedCode, const QString &sqliteWords, const QString &storePath)
{
    QString sentence;
    switch (extendedCode & 0xff) {
    case SQLITE_FULL:
        sentence = u"Не удалось записать в файл базы данных \"%1\": на диске нет места."_s.arg(storePath);
        break;
    case SQLITE_IOERR:
        sentence = u"Не удалось прочитать или записать файл базы данных \"%1\": ошибка ввода-вывода."_s.arg(storePath);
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
