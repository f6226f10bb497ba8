/*
 * Runs a prepared SQLite statement behind the Statement interface. Values are bound, execute()
 * takes the first step, next() moves through the rows, and value() or appendRow() reads the row
 * that next() has just announced. m_ran, m_pendingRow and m_done carry the state between these
 * calls, so a statement can be bound and executed again without being prepared anew. Failures are
 * thrown as DbError, and a row refused during execute() as RowRefusedError with its SQLSTATE.
 */
#include "db/sqlite/sqlite_statement.h"

#include "db/errors.h"
#include "db/field.h"
#include "db/row_refused.h"
#include "db/rowstore.h"
#include "db/sqlite/sqlite_error_text.h"
#include "db/sqlite/sqlite_store.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace db::sqlite {

namespace {

int bindText(sqlite3_stmt *stmt, int i, const QByteArray &bytes)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning; callers pass temporaries that
    // are gone before the statement is stepped.
    return sqlite3_bind_text(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// Binds by the variant's type, with i counted from 1 as SQLite does. Null variants and invalid
// dates become NULL, and types without a case of their own are bound as their text.
int bindVariant(sqlite3_stmt *stmt, int i, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return sqlite3_bind_null(stmt, i);
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, i, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return sqlite3_bind_int64(stmt, i, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, i, value.toDouble());
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        if (!dateOf(value).isValid())
            return sqlite3_bind_null(stmt, i);
        return bindText(stmt, i, storedDateText(value).toUtf8());
    default:
        return bindText(stmt, i, value.toString().toUtf8());
    }
}

// The value class of a column from its declared type, or from the current
// row's value when it has none (an expression).
FieldType columnType(sqlite3_stmt *stmt, int c, bool *known)
{
    *known = true;
    // The first matching word wins, so the order of the tests counts: INT TIME is a DateTime and
    // not an Integer, while VARCHAR(30) passes the INT test and is found by CHAR. A declared type
    // that matches nothing, such as BLOB, falls through to the row's value.
    if (const char *decl = sqlite3_column_decltype(stmt, c)) {
        const QString d = QString::fromUtf8(decl).toUpper();
        if (d.contains(u"BOOL") || d.contains(u"YESNO") || d == u"BIT")
            return FieldType::Boolean;
        if (d.contains(u"DATE") || d.contains(u"TIME"))
            return FieldType::DateTime;
        if (d.contains(u"INT") || d.contains(u"COUNTER"))
            return FieldType::Integer;
        if (d.contains(u"CHAR") || d.contains(u"TEXT") || d.contains(u"CLOB") || d.contains(u"STRING")
            || d.contains(u"MEMO"))
            return FieldType::Text;
        if (d.contains(u"REAL") || d.contains(u"FLOA") || d.contains(u"DOUB") || d.contains(u"NUMERIC")
            || d.contains(u"DECIMAL") || d.contains(u"CURRENCY") || d.contains(u"MONEY"))
            return FieldType::Float;
    }
    // Without a row the column reads as null: the class stays unknown.
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER: return FieldType::Integer;
    case SQLITE_FLOAT: return FieldType::Float;
    case SQLITE_TEXT: return FieldType::Text;
    default: break;
    }
    *known = false;
    return FieldType::Text;
}

int declaredSize(sqlite3_stmt *stmt, int c)
{
    const char *decl = sqlite3_column_decltype(stmt, c);
    if (!decl)
        return 0;
    // Only a single number in brackets counts: VARCHAR(30) gives 30, while NUMERIC(10,2) does not
    // match and gives 0.
    static const QRegularExpression re(u"\\((\\d+)\\)"_s);
    const auto m = re.match(QString::fromUtf8(decl));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The SQLSTATE of SQLite's refusals of a row, as a server would give it;
// empty for any other failure.
QString sqlState(int extendedCode)
{
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19,
    // SQLITE_CONSTRAINT, so it goes on to become 23505. Constraint codes without a case, a commit
    // hook's refusal among them, become the general 23000.
    if ((extendedCode & 0xff) != SQLITE_CONSTRAINT)
        return QString();
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_NOTNULL: return u"23502"_s;
    case SQLITE_CONSTRAINT_FOREIGNKEY: return u"23503"_s;
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID: return u"23505"_s;
    case SQLITE_CONSTRAINT_CHECK: return u"23514"_s;
    default: return u"23000"_s;
    }
}

} // namespace

// Takes over stmt, which the destructor finalizes. The store may be null, as for the following
// thread's connection; then there is no identity check and no file name in error texts.
SqliteStatement::SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt, SqliteStore *store)
    : m_store(store), m_db(db), m_stmt(stmt)
{
}

std::unique_ptr<Statement> SqliteStatement::prepare(sqlite3 *db, const QString &sql, SqliteStore *store)
{
    if (!db)
        throw DbError(u"Connection is not open."_s);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // SQLite reports success with a null statement when the text holds only blanks or comments;
    // that is refused too, so the other methods can rely on m_stmt.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    return std::make_unique<SqliteStatement>(db, stmt, store);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::fail() const
{
    // The text comes from the connection's last error, so this must be called before anything else
    // runs on that connection.
    throw DbError(errorText(m_db, m_store ? m_store->displayName() : QString()));
}

int SqliteStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

void SqliteStatement::readyForBinding()
{
    // SQLite takes new values only on a statement that is not running: a
    // statement run before is reset (its old values stay until replaced).
    if (m_ran) {
        sqlite3_reset(m_stmt);
        m_ran = false;
        m_pendingRow = false;
        // The old result is gone after the reset, so next() returns false until execute() runs
        // again.
        m_done = true;
    }
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    readyForBinding();
    // Callers count parameters from 0 and SQLite from 1.
    if (bindVariant(m_stmt, index + 1, value) != SQLITE_OK)
        fail();
}

void SqliteStatement::bind(int index, const RowStore &rows, const Cell &cell)
{
    readyForBinding();
    const int i = index + 1;
    int rc = SQLITE_OK;
    switch (cell.kind) {
    case Cell::Null: rc = sqlite3_bind_null(m_stmt, i); break;
    case Cell::Int: rc = sqlite3_bind_int64(m_stmt, i, cell.i); break;
    case Cell::Real: rc = sqlite3_bind_double(m_stmt, i, cell.d); break;
    // An empty text arrives here as a non-null array of length 0, so it is bound as an empty
    // string and not as NULL.
    case Cell::Text: rc = bindText(m_stmt, i, rows.utf8(cell)); break;
    }
    if (rc != SQLITE_OK)
        fail();
}

void SqliteStatement::execute()
{
    // Allows a second run with the same values: a reset rewinds the statement but keeps its
    // bindings.
    sqlite3_reset(m_stmt);
    m_ran = true;
    m_pendingRow = false;
    m_done = false;
    m_changed = 0;
    // A statement outside a transaction opens one: the file must still be
    // ours (pages of a file copied over it must not meet the cached ones).
    if (m_store && sqlite3_get_autocommit(m_db))
        m_store->checkIdentity();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        // The first step already stands on a row, which is held back for the first next().
        m_pendingRow = true;
    } else if (rc == SQLITE_DONE) {
        m_done = true;
        m_changed = sqlite3_changes64(m_db);
    } else {
        m_done = true;
        // A commit that found its file overwritten is told so (refused by
        // the commit hook, which SQLite counts as a constraint).
        const bool lost = m_store && m_store->isLost();
        // The message and the code are both taken before the reset, while this failure is still
        // the connection's last one. The reset then ends the failed run before the exception
        // leaves.
        const QString message = lost ? m_store->lostText()
                                     : errorText(m_db, m_store ? m_store->displayName() : QString());
        const QString state = sqlState(sqlite3_extended_errcode(m_db));
        sqlite3_reset(m_stmt);
        // A commit refused by the hook carries a constraint code and would map to class 23, so the
        // lost check keeps it from being reported as a refused row.
        if (!lost && RowRefusedError::isRowRefusal(state))
            throw RowRefusedError(message, state);
        throw DbError(message);
    }
}

// For a result of three rows, the first call hands out the row that execute() reached, the next
// two step to the others, and the fourth finds the end and returns false.
bool SqliteStatement::next()
{
    if (m_pendingRow) {
        m_pendingRow = false;
        return true;
    }
    // Stepping a finished statement would make SQLite start it over and deliver the rows again.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    m_done = true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

ColumnInfo SqliteStatement::column(int c) const
{
    ColumnInfo info;
    info.name = utf8(sqlite3_column_name(m_stmt, c));
    // Both names are null for an expression; for a column under an alias they give the table and
    // column behind it.
    const char *origin = sqlite3_column_table_name(m_stmt, c);
    const char *column = sqlite3_column_origin_name(m_stmt, c);
    info.originTable = utf8(origin);
    info.originColumn = utf8(column);
    info.type = columnType(m_stmt, c, &info.typeKnown);
    if (info.type == FieldType::Integer && origin && column) {
        int autoinc = 0, pk = 0;
        // SQLite sets autoinc only for a key declared AUTOINCREMENT, so a plain INTEGER PRIMARY
        // KEY stays an Integer.
        if (sqlite3_table_column_metadata(m_db, nullptr, origin, column, nullptr, nullptr, nullptr, &pk, &autoinc)
                == SQLITE_OK
            && autoinc)
            info.type = FieldType::AutoInc;
    }
    if (info.type == FieldType::Text)
        info.size = declaredSize(m_stmt, c);
    return info;
}

// Copies the current row into a new row of the store and returns its index. The store's column
// count drives the loop, so it must have been reset to this statement's columns beforehand.
int SqliteStatement::appendRow(RowStore &rows) const
{
    const int columns = rows.columns();
    Cell *cells = rows.appendRow();
    for (int c = 0; c < columns; ++c) {
        Cell &cell = cells[c];
        // New cells are uninitialised memory; this gives NULL and number cells a defined length
        // and value.
        cell.length = 0;
        cell.i = 0;
        // One call per cell; the value functions need no lock of their own.
        sqlite3_value *v = sqlite3_column_value(m_stmt, c);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            cell.kind = Cell::Int;
            cell.i = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            cell.kind = Cell::Real;
            cell.d = sqlite3_value_double(v);
            break;
        case SQLITE_NULL:
            cell.kind = Cell::Null;
            break;
        default: {
            // The text is fetched before its length because the call may convert the value to
            // UTF-8 and so change the byte count. Blobs come this way too, their bytes taken as
            // text.
            const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
            const int n = sqlite3_value_bytes(v);
            cell.kind = Cell::Text;
            cell.length = uint32_t(n);
            cell.offset = rows.storeText(p ? p : "", size_t(n));
            break;
        }
        }
    }
    return rows.rows() - 1;
}

// Reads a column of the current row without a RowStore. NULL gives an invalid variant, which
// bindVariant() turns back into NULL, and a blob is read as UTF-8 text.
QVariant SqliteStatement::value(int c) const
{
    switch (sqlite3_column_type(m_stmt, c)) {
    case SQLITE_INTEGER: return QVariant::fromValue<qint64>(sqlite3_column_int64(m_stmt, c));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, c));
    case SQLITE_NULL: return {};
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c)),
                                 sqlite3_column_bytes(m_stmt, c));
    }
}

} // namespace db::sqlite
