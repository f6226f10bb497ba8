// Table and query datasets.
#include "db/dataset.h"

using namespace Qt::StringLiterals;

namespace db {

// ------------------------------------------------------------ Table, Query

Table::Table(QString name, Connection *connection, QString tableName)
    : Dataset(std::move(name), connection), m_table(std::move(tableName))
{
}

QString Table::selectSql() const
{
    return u"SELECT * FROM %1"_s.arg(quoteIdentifier(m_table));
}

QString Table::orderSql() const
{
    // Rows in the order of their automatic keys: the order a file store
    // keeps them in, which a server does not keep once rows change.
    const Field *key = findField(u"Код"_s);
    if (key && key->dataType() == FieldType::AutoInc)
        return u" ORDER BY %1"_s.arg(quoteIdentifier(key->name()));
    return QString();
}

Query::Query(QString name, Connection *connection) : Dataset(std::move(name), connection)
{
}

void Query::setSql(const QString &sql)
{
    close();
    m_sql = sql;
    // One parameter per "?" outside quotes.
    int count = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
        } else if (c == u'?') {
            ++count;
        }
    }
    m_params = QVariantList(count);
}

void Query::setUpdateTable(const QString &table)
{
    m_updateTable = table;
}

QString Query::updateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    // A query over one table writes to that table.
    QString only;
    for (const auto &f : fields()) {
        if (f->isLookup() || f->originTable.isEmpty())
            continue;
        if (!only.isEmpty() && only != f->originTable)
            return {};
        only = f->originTable;
    }
    return only;
}

void Query::setParam(int index, const QVariant &value)
{
    if (index < 0 || index >= m_params.size())
        error(u"Parameter %1 not found"_s.arg(index + 1));
    m_params[index] = value;
}

QVariant Query::param(int index) const
{
    return index >= 0 && index < m_params.size() ? m_params[index] : QVariant();
}

} // namespace db
