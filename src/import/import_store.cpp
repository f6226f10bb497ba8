#include "import/import_store.h"

#include "db/errors.h"
#include "db/row_refused.h"
#include "db/store.h"

using namespace Qt::StringLiterals;

namespace accessdb {

namespace {

const QString kImport = u"access_import"_s;
const QString kRow = u"access_import_row"_s;


} // namespace

StoreSink::StoreSink(db::Store &store) : m_store(store) {}

StoreSink::~StoreSink()
{
    if (m_open)
        rollback();
}

void StoreSink::begin()
{
    m_store.savepoint(kImport);
    m_open = true;
}

void StoreSink::beginTable(const PlanTable &table)
{
    if (table.replacesStoreRows)
        m_store.exec(u"DELETE FROM %1"_s.arg(m_store.quoteIdentifier(table.name)));
    QStringList columns;
    QStringList marks;
    m_columns.clear();
    for (const PlanColumn &column : table.columns) {
        columns.append(m_store.quoteIdentifier(column.name));
        marks.append(u"?"_s);
        m_columns.append(column.name);
    }
    m_insertSql = u"INSERT INTO %1 (%2) VALUES (%3)"_s
                      .arg(m_store.quoteIdentifier(table.name), columns.join(u", "_s), marks.join(u", "_s));
    m_store.prepare(m_insertSql); // a table or column the store lacks fails here, before any row
}

QString StoreSink::insert(const QVariantList &values)
{
    // A statement of its own for each row: the SQLite back end does not
    // take new values into a statement that has run (its bind() does not
    // reset it), so a reused insert would repeat the first row.
    const std::unique_ptr<db::Statement> insert = m_store.prepare(m_insertSql);
    for (int i = 0; i < values.size(); ++i) {
        try {
            insert->bind(i, values[i]);
        } catch (const db::DbError &e) {
            // A value this store cannot keep (a server's text cannot hold
            // the character NUL): the row is refused, named by its column.
            return u"«%1»: %2"_s.arg(i < m_columns.size() ? m_columns[i] : QString::number(i + 1), e.message());
        }
    }
    m_store.savepoint(kRow);
    try {
        insert->execute();
    } catch (const db::RowRefusedError &e) {
        // A rule of the store refused the row (SQLSTATE class 23), in
        // whatever language the store speaks: that row is left out.
        m_store.rollbackTo(kRow);
        m_store.release(kRow);
        return e.message();
    } catch (const db::DbError &) {
        m_store.rollbackTo(kRow);
        m_store.release(kRow);
        throw;
    }
    m_store.release(kRow);
    return QString();
}

void StoreSink::endTable(const PlanTable &table)
{
    m_insertSql.clear();
    if (table.autoKey && !table.keyColumn.isEmpty())
        m_store.continueKeysAfterMax(table.name, table.keyColumn);
}

void StoreSink::commit()
{
    m_store.release(kImport);
    m_open = false;
}

void StoreSink::rollback() noexcept
{
    if (!m_open)
        return;
    m_open = false;
    try {
        m_store.rollbackTo(kImport);
        m_store.release(kImport);
    } catch (...) {
        // The store is gone (a lost connection): its transaction went with it.
    }
}

QStringList tablesWithRows(db::Store &store, const Plan &plan)
{
    const QStringList present = store.tableNames();
    QStringList busy;
    for (const PlanTable &table : plan.tables) {
        if (table.replacesStoreRows || !present.contains(table.name))
            continue;
        const std::unique_ptr<db::Statement> count =
            store.prepare(u"SELECT count(*) FROM %1"_s.arg(store.quoteIdentifier(table.name)));
        count->execute();
        const qint64 rows = count->next() ? count->value(0).toLongLong() : 0;
        if (rows > 0)
            busy.append(u"«%1»: строк %2"_s.arg(table.name).arg(rows));
    }
    return busy;
}

} // namespace accessdb
