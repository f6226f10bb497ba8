/*
 * Wraps SQLite's C interface so that errors become exceptions and handles are released by
 * destructors. Db owns the connection and runs whole scripts or single-value queries; Insert
 * borrows that connection for one prepared statement, which is bound, run and made ready for the
 * next row. The failure paths end in fail(), which throws. An Insert must be gone before
 * Db::close(), because SQLite refuses to close a connection that still has statements.
 */
#include "data/store_writer.h"

#include <sqlite3.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace store {
namespace {

QString sqliteText(const char *text)
{
    return QString::fromUtf8(text ? text : "unknown SQLite error");
}

} // namespace

void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// ---------------------------------------------------------------------------
// Db

Db::Db(const QString &path)
{
    const QByteArray name = path.toUtf8();
    // Without SQLITE_OPEN_CREATE a missing file is an error rather than a new database.
    const int rc = sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = m_db ? sqliteText(sqlite3_errmsg(m_db)) : sqliteText(sqlite3_errstr(rc));
        // SQLite usually hands out a handle even when opening fails, and the destructor does not
        // run for a constructor that throws, so it is closed here, after the message has been
        // copied from it.
        sqlite3_close(m_db);
        m_db = nullptr;
        fail(u"cannot open it: %1"_s.arg(why));
    }
    sqlite3_extended_result_codes(m_db, 1);
}

Db::~Db()
{
    // Unlike sqlite3_close(), this does not refuse when statements are left; SQLite then frees the
    // connection once the last of them is finalized.
    if (m_db)
        sqlite3_close_v2(m_db);
}

void Db::exec(const QByteArray &sql, const char *what)
{
    char *error = nullptr;
    // Stops at the first failing statement. Outside a transaction, the statements before it stay
    // in effect.
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString why = sqliteText(error ? error : sqlite3_errmsg(m_db));
        // The text was allocated by SQLite; it is freed before fail() throws, and why already
        // holds a copy.
        sqlite3_free(error);
        fail(u"%1: %2"_s.arg(QString::fromUtf8(what), why));
    }
}

QString Db::scalarText(const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        fail(u"%1: %2"_s.arg(QString::fromUtf8(sql), sqliteText(sqlite3_errmsg(m_db))));
    QString value;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    // Finalizing invalidates the column's text, so the value is copied first. It also comes before
    // the error check, so a throw leaves no statement behind. A query without rows gives a null
    // string.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(u"%1: %2"_s.arg(QString::fromUtf8(sql), sqliteText(sqlite3_errmsg(m_db))));
    return value;
}

void Db::close()
{
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK)
        fail(u"cannot close it: %1"_s.arg(sqliteText(sqlite3_errmsg(m_db))));
    // Cleared only after a successful close, so the destructor does not close twice; when closing
    // fails it still has the handle to release.
    m_db = nullptr;
}

// ---------------------------------------------------------------------------
// Insert

Insert::Insert(Db &db, const char *sql) : m_db(db.handle()), m_sql(sql)
{
    // The SQL pointer is kept for error messages, not copied, so the text must outlive this
    // object.
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        failHere();
}

Insert::~Insert()
{
    sqlite3_finalize(m_stmt);
}

Insert &Insert::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Insert &Insert::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Insert &Insert::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may go before
    // run(). The length is passed because a string_view need not end in a zero byte.
    check(sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
    return *this;
}

Insert &Insert::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

std::int64_t Insert::run()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE)
        failHere();
    // A stepped statement must be reset before it can be bound again. Resetting keeps the old
    // values, so they are cleared too: a parameter left unbound for the next row becomes NULL
    // instead of repeating this row's value.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return sqlite3_last_insert_rowid(m_db);
}

void Insert::check(int rc)
{
    if (rc != SQLITE_OK)
        failHere();
}

void Insert::failHere()
{
    const QString why = sqliteText(sqlite3_errmsg(m_db));
    fail(u"%1: %2"_s.arg(QString::fromUtf8(m_sql), why));
}

} // namespace store
