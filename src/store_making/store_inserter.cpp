/*
 * Gathers values in one flat list and sends each full batch as a single multi-row INSERT. The
 * constructor builds the SQL for a full batch once. add() calls flush() when the list reaches that
 * size, and finish() flushes the shorter rest, for which sqlFor() builds a statement with fewer
 * rows.
 */
#include "store_making/store_inserter.h"

#include "store_making/store_tables.h"
#include "db/errors.h"
#include "db/store.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace store {

RowInserter::RowInserter(db::Store &store, const QString &table, const QStringList &columns, int rowsPerBatch)
    : m_store(store), m_columns(int(columns.size())), m_batchValues(int(columns.size()) * rowsPerBatch)
{
    QStringList names;
    QStringList marks;
    for (const QString &column : columns) {
        names << quotedName(column);
        marks << u"?"_s;
    }
    m_head = u"INSERT INTO %1 (%2) VALUES "_s.arg(quotedName(table), names.join(u", "_s));
    m_row = u'(' + marks.join(u", "_s) + u')';
    m_batchSql = sqlFor(rowsPerBatch);
    m_values.reserve(std::size_t(m_batchValues));
}

QString RowInserter::sqlFor(int rows) const
{
    QString sql = m_head;
    sql.reserve(m_head.size() + rows * (m_row.size() + 2));
    for (int r = 0; r < rows; ++r) {
        if (r)
            sql += u", "_s;
        sql += m_row;
    }
    return sql;
}

void RowInserter::flush()
{
    if (m_values.empty())
        return;
    // A full batch always divides evenly, so only finish() can meet an unfinished row here: 7
    // values for 3 columns leave 1 over.
    if (m_values.size() % std::size_t(m_columns) != 0)
        throw db::DbError(u"Строке дано значений: %1, а столбцов: %2."_s.arg(m_values.size() % std::size_t(m_columns)).arg(m_columns));
    const int rows = int(m_values.size()) / m_columns;
    // With 3 columns and 64 rows a full batch is 192 values; a rest of 30 needs its own text with
    // 10 rows.
    const std::unique_ptr<db::Statement> insert =
        m_store.prepare(int(m_values.size()) == m_batchValues ? m_batchSql : sqlFor(rows));
    for (std::size_t i = 0; i < m_values.size(); ++i)
        insert->bind(int(i), m_values[i]);
    insert->execute();
    m_values.clear();
}

void RowInserter::finish()
{
    flush();
}

} // namespace store
