/*
 * Runs one statement on the server and hands its result out row by row. The constructor translates
 * the SQL and sizes the parameter arrays, bind() fills a slot with text and a type, and execute()
 * sends them and keeps the whole result. next() then moves m_row over that result, and value() and
 * appendRow() read the row it stands on, parsed by the column classes worked out in execute(). An
 * INSERT whose key column is known gets a RETURNING clause; its result feeds the session's last
 * key and is not shown as rows.
 */
#include "db/postgres/pg_statement.h"

#include "db/errors.h"

using namespace Qt::StringLiterals;

namespace db::pg {

namespace {

// libpq sends a text parameter as a C string, so a NUL inside would cut it
// there without a word: such a text is refused instead.
const QByteArray &refusingNul(const QByteArray &text, int index)
{
    if (text.contains('\0'))
        throw DbError(u"Параметр %1: текст содержит символ NUL (код 0), а сервер PostgreSQL такой текст не хранит; "
                      u"текст не сохранён."_s.arg(index + 1));
    // The reference may point to a temporary, so a caller must copy it within the same expression,
    // as both bind() methods do.
    return text;
}

} // namespace

PgStatement::PgStatement(std::shared_ptr<Session> session, const QString &sql)
    : m_session(std::move(session)), m_sql(translateSql(sql))
{
    if (!m_session->isOpen())
        throw DbError(u"The database '%1' is not open."_s.arg(m_session->displayName()));
    // Only a plain query may be sent again after a lost connection.
    m_access = m_sql.text.trimmed().left(6).toUpper() == "SELECT" ? Access::Read : Access::Write;
    // A slot never bound stays a null array with type 0: it goes as NULL and the server infers its
    // type.
    m_params.resize(size_t(m_sql.parameterCount));
    m_types.resize(size_t(m_sql.parameterCount));
    if (!m_sql.insertTable.isEmpty()) {
        m_keyColumn = m_session->catalog().insertKeyColumn(m_sql.insertTable);
        if (!m_keyColumn.isEmpty())
            m_sql.text = withReturning(m_sql.text, m_keyColumn);
    }
}

void PgStatement::bind(int index, const QVariant &value)
{
    if (index < 0 || index >= m_sql.parameterCount)
        throw DbError(u"Parameter %1 not found"_s.arg(index + 1));
    // A refused text throws before the assignment, so the slot keeps its earlier value and type.
    m_params[size_t(index)] = refusingNul(parameterText(value), index);
    m_types[size_t(index)] = parameterType(value);
}

void PgStatement::bind(int index, const RowStore &rows, const Cell &cell)
{
    if (index < 0 || index >= m_sql.parameterCount)
        throw DbError(u"Parameter %1 not found"_s.arg(index + 1));
    m_params[size_t(index)] = refusingNul(parameterText(rows, cell), index);
    m_types[size_t(index)] = parameterType(cell);
}

void PgStatement::execute()
{
    // Cleared before the run: if that throws, no old rows can be read, as libpq counts 0 rows in a
    // null result.
    m_result.reset();
    m_row = -1;
    m_changed = 0;
    std::vector<const char *> values(m_params.size());
    std::vector<int> lengths(m_params.size());
    for (size_t i = 0; i < m_params.size(); ++i) {
        // A null pointer means NULL to libpq, while an empty, non-null array gives a pointer to an
        // empty string. The pointers lead into m_params, which must stay unchanged until run()
        // returns.
        values[i] = m_params[i].isNull() ? nullptr : m_params[i].constData();
        lengths[i] = int(m_params[i].size());
    }
    m_result = m_session->run(m_sql.text, int(values.size()), m_types.data(), values.data(), lengths.data(),
                              m_access);
    PGresult *res = m_result.get();
    // The count comes as text: "3" gives 3, and the empty string of a command without a count
    // gives 0.
    m_changed = QByteArray(PQcmdTuples(res)).toLongLong();
    // The added RETURNING also yields PGRES_TUPLES_OK, so the key column tells such an INSERT from
    // a query.
    m_returnsRows = PQresultStatus(res) == PGRES_TUPLES_OK && m_keyColumn.isEmpty();
    if (!m_keyColumn.isEmpty()) {
        // The key the INSERT gave (the last of several rows).
        const int rows = PQntuples(res);
        // An INSERT that stored no row leaves the session's last key as it was.
        if (rows > 0 && !PQgetisnull(res, rows - 1, 0))
            m_session->setLastInsertedKey(QByteArray(PQgetvalue(res, rows - 1, 0)).toLongLong());
    }
    m_classes.clear();
    if (m_returnsRows)
        m_classes = resultClasses(res);
}

bool PgStatement::next()
{
    if (!m_returnsRows)
        return false;
    // With two rows m_row goes -1, 0, 1, 2 and stops at 2, so further calls keep returning false.
    if (m_row < PQntuples(m_result.get()))
        ++m_row;
    return m_row < PQntuples(m_result.get());
}

int PgStatement::columnCount() const
{
    return m_returnsRows ? PQnfields(m_result.get()) : 0;
}

ColumnInfo PgStatement::column(int c) const
{
    if (!m_returnsRows || c < 0 || c >= PQnfields(m_result.get()))
        throw DbError(u"Column %1 not found"_s.arg(c + 1));
    PGresult *res = m_result.get();
    // For a computed column such as count(*) libpq gives table 0 and column 0.
    return m_session->catalog().columnInfo(QString::fromUtf8(PQfname(res, c)), PQftable(res, c),
                                           PQftablecol(res, c), PQftype(res, c), PQfmod(res, c));
}

// The caller checks row and column first. A text result points into m_result and is valid until
// the next execute().
ParsedValue PgStatement::parsed(int c) const
{
    PGresult *res = m_result.get();
    if (PQgetisnull(res, m_row, c))
        return ParsedValue();
    return parseValue(m_classes[size_t(c)], PQgetvalue(res, m_row, c), PQgetlength(res, m_row, c));
}

int PgStatement::appendRow(RowStore &rows) const
{
    return appendResultRow(m_result.get(), m_row, m_classes, rows);
}

int appendResultRow(const PGresult *res, int row, const std::vector<ValueClass> &classes, RowStore &rows)
{
    const int index = rows.rows();
    Cell *cells = rows.appendRow();
    // With five store columns and three classes, columns 3 and 4 become Null.
    const int known = std::min(rows.columns(), int(classes.size()));
    for (int c = 0; c < rows.columns(); ++c) {
        Cell &cell = cells[c];
        cell.length = 0;
        cell.i = 0;
        const ParsedValue v = c < known && !PQgetisnull(res, row, c)
            ? parseValue(classes[size_t(c)], PQgetvalue(res, row, c), PQgetlength(res, row, c))
            : ParsedValue();
        cell.kind = v.kind;
        switch (v.kind) {
        case Cell::Null:
            break;
        case Cell::Int:
            cell.i = v.i;
            break;
        case Cell::Real:
            cell.d = v.d;
            break;
        case Cell::Text:
            cell.length = uint32_t(v.length);
            cell.offset = rows.storeText(v.text, size_t(v.length));
            break;
        }
    }
    return index;
}

std::vector<ValueClass> resultClasses(const PGresult *res)
{
    std::vector<ValueClass> classes;
    for (int c = 0; c < PQnfields(res); ++c)
        classes.push_back(valueClassOf(PQftype(res, c)));
    return classes;
}

QVariant PgStatement::value(int c) const
{
    // Outside a row this gives an invalid QVariant, the same as for NULL, where column() throws
    // for a bad index.
    if (!m_returnsRows || m_row < 0 || m_row >= PQntuples(m_result.get()) || c < 0 || c >= int(m_classes.size()))
        return QVariant();
    return toVariant(parsed(c));
}

} // namespace db::pg
