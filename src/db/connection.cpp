#include "db/connection.h"

#include "db/errors.h"
#include "db/rowstore.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

namespace db {

namespace {

// SQLite's own limit on the length of a LIKE pattern.
constexpr qsizetype kMaxLikePattern = 50000;

// LIKE with % and _ (and an optional escape character) comparing case
// folded text, so "ив%" matches "Иванов". Walks the text once, going back
// only to the last % seen: time is bounded by pattern × text length.
bool likeMatch(const QString &pattern, const QString &text, QChar escape, bool hasEscape)
{
    qsizetype p = 0, t = 0;
    qsizetype starP = -1, starT = -1;
    const qsizetype m = pattern.size(), n = text.size();
    while (t < n) {
        if (p < m) {
            const QChar c = pattern[p];
            if (hasEscape && c == escape) {
                if (p + 1 >= m)
                    return false;
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (c == u'%') {
                starP = p++;
                starT = t;
                continue;
            } else if (c == u'_' || c == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP + 1;
        t = ++starT;
    }
    while (p < m && pattern[p] == u'%')
        ++p;
    return p == m;
}

void sqlLike(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // like(pattern, text [, escape])
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto text = [](sqlite3_value *v) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    };
    const QString pattern = text(argv[0]).toCaseFolded();
    if (pattern.size() > kMaxLikePattern) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    const QString subject = text(argv[1]).toCaseFolded();
    QChar escape;
    bool hasEscape = false;
    if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        const QString e = text(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.toCaseFolded()[0];
        hasEscape = true;
    }
    sqlite3_result_int(ctx, likeMatch(pattern, subject, escape, hasEscape) ? 1 : 0);
}

QString sqliteMessage(sqlite3 *handle)
{
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

} // namespace

bool registerUnicodeLike(sqlite3 *handle)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, sqlLike, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, sqlLike, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Connection::Connection(QString name, QString path)
    : m_name(std::move(name)), m_path(std::move(path))
{
    static int serial = 0;
    m_qtName = QStringLiteral("vypusknik-%1-%2").arg(m_name).arg(++serial);
}

Connection::~Connection()
{
    close();
}

void Connection::open()
{
    if (m_open)
        return;
    const QFileInfo info(m_path);
    const QString absolute = info.absoluteFilePath();
    if (!info.exists())
        throw DbError(QStringLiteral("Could not find file '%1'.").arg(absolute));

    {
        QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_qtName);
        QUrl url = QUrl::fromLocalFile(absolute);
        url.setQuery(QStringLiteral("mode=rw"));
        qdb.setDatabaseName(QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)));
        qdb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
        if (!qdb.open()) {
            const QString text = qdb.lastError().driverText();
            qdb = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            throw DbError(QStringLiteral("Cannot open the database file '%1': %2").arg(absolute, text));
        }
        const QVariant h = qdb.driver()->handle();
        m_handle = h.isValid() ? *static_cast<sqlite3 *const *>(h.data()) : nullptr;
    }
    m_open = m_handle != nullptr;
    if (!m_open) {
        close();
        throw DbError(QStringLiteral("Cannot open the database file '%1'.").arg(absolute));
    }
    try {
        // Reading the schema tells a store from any other file, and a store
        // that another program holds exclusively.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    } catch (const DbError &e) {
        close();
        throw DbError(QStringLiteral("Cannot open the database file '%1': %2").arg(absolute, e.message()));
    }
    if (!registerUnicodeLike(m_handle)) {
        const QString text = sqliteMessage(m_handle);
        close();
        throw DbError(QStringLiteral("Cannot open the database file '%1': %2").arg(absolute, text));
    }
}

void Connection::close()
{
    m_handle = nullptr;
    m_open = false;
    if (QSqlDatabase::contains(m_qtName)) {
        {
            QSqlDatabase qdb = QSqlDatabase::database(m_qtName, false);
            qdb.close();
        }
        QSqlDatabase::removeDatabase(m_qtName);
    }
}

void Connection::exec(const QString &sql, const QVariantList &params)
{
    if (!m_handle)
        throw DbError(QStringLiteral("Connection is not open."));
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw DbError(sqliteMessage(m_handle));
    for (int i = 0; i < params.size(); ++i)
        bindVariant(stmt, i + 1, params[i]);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const QString message = sqliteMessage(m_handle);
        sqlite3_finalize(stmt);
        throw DbError(message);
    }
    sqlite3_finalize(stmt);
}

int Connection::changes() const
{
    return m_handle ? sqlite3_changes(m_handle) : 0;
}

qint64 Connection::lastInsertRowId() const
{
    return m_handle ? sqlite3_last_insert_rowid(m_handle) : 0;
}

} // namespace db
