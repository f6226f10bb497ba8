#pragma once

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

// Reading a store file's rows straight through the SQLite C API, beside the
// program's own engine: every row of a query as "value|value|..." (NULL as
// "∅"). An error throws std::runtime_error naming the query.
inline QStringList sqliteRows(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql.toStdString() + ": " + sqlite3_errmsg(db));
    QStringList rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList values;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL)
                values << u"∅"_s;
            else
                values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
        }
        rows << values.join(QLatin1Char('|'));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sql.toStdString() + ": " + sqlite3_errmsg(db));
    return rows;
}

// The same on a store file, opened read-only for the one query.
inline QStringList sqliteFileRows(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path.toStdString());
    }
    try {
        const QStringList rows = sqliteRows(db, sql);
        sqlite3_close(db);
        return rows;
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
}
