/*
 * Looks up tables in the server's system catalogs and builds the metadata of result columns from
 * them. columnInfo() relies on table(), which keeps its answers by OID, while insertKeyColumn()
 * keeps its own by the table name as written; both remember "not found" too, until clear().
 * tableRights() bypasses these caches and runs a query on each call.
 */
#include "db/postgres/pg_catalog.h"

#include "db/postgres/pg_session.h"
#include "db/postgres/pg_values.h"

namespace db::pg {

const Catalog::Table *Catalog::table(uint32_t oid)
{
    auto it = m_tables.find(oid);
    if (it == m_tables.end()) {
        // Numbers above 0 leave out system columns. The left join keeps columns without a default,
        // for which coalesce turns the NULL comparison into false.
        ResultPtr res = m_session.run(
            "SELECT c.relname, a.attnum, a.attname, a.atttypid, a.atttypmod, "
            "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
            "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
            "LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
            "WHERE c.oid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped",
            {QByteArray::number(oid)});
        std::optional<Table> table;
        const int rows = PQntuples(res.get());
        if (rows > 0) {
            table.emplace();
            table->name = QString::fromUtf8(PQgetvalue(res.get(), 0, 0));
            for (int r = 0; r < rows; ++r) {
                Column col;
                col.name = QString::fromUtf8(PQgetvalue(res.get(), r, 2));
                // An OID is unsigned and may exceed the range of int, unlike the modifier below,
                // which is signed and -1 when there is none.
                col.type = uint32_t(QByteArray(PQgetvalue(res.get(), r, 3)).toULong());
                col.typeModifier = QByteArray(PQgetvalue(res.get(), r, 4)).toInt();
                col.automaticKey = PQgetvalue(res.get(), r, 5)[0] == 't';
                // Keyed by the server's column number, not by row: dropped columns leave gaps, so
                // a table may have columns 1, 2 and 4.
                table->columns.insert(QByteArray(PQgetvalue(res.get(), r, 1)).toInt(), col);
            }
        }
        it = m_tables.insert(oid, table);
    }
    // The pointer leads into m_tables, so it holds only until a later lookup inserts another table
    // or clear() is called.
    return it->has_value() ? &**it : nullptr;
}

QString Catalog::insertKeyColumn(const QString &tableAsWritten)
{
    auto it = m_insertKeys.find(tableAsWritten);
    if (it != m_insertKeys.end())
        return *it;
    // An automatic key first, then a one-column primary key, then a
    // one-column unique NOT NULL integer column.
    ResultPtr res = m_session.run(
        "SELECT a.attname FROM pg_attribute a "
        "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indnatts = 1 AND i.indkey[0] = a.attnum "
        "  AND (i.indisprimary OR i.indisunique) "
        "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped "
        "  AND (a.attidentity <> '' OR pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%' "
        "       OR i.indisprimary OR (i.indisunique AND a.attnotnull AND a.atttypid IN (20, 21, 23))) "
        "ORDER BY a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) DESC, "
        "  coalesce(i.indisprimary, false) DESC, a.attnum LIMIT 1",
        {tableAsWritten.toUtf8()});
    // No row means an unknown table or one without a suitable column. With an identity column id
    // and a primary key code, the ordering puts id first; equal candidates go by column number.
    const QString key = PQntuples(res.get()) > 0 ? QString::fromUtf8(PQgetvalue(res.get(), 0, 0)) : QString();
    m_insertKeys.insert(tableAsWritten, key);
    return key;
}

ColumnInfo Catalog::columnInfo(const QString &name, uint32_t tableOid, int tableColumn, uint32_t type,
                               int typeModifier)
{
    ColumnInfo info;
    info.name = name;
    info.typeKnown = true;
    bool automaticKey = false;
    // Expressions have no origin table, and system columns have negative numbers; both keep the
    // type passed in, as does a column that the catalog lookup does not find.
    if (tableOid != 0 && tableColumn > 0) {
        if (const Table *t = table(tableOid)) {
            const auto col = t->columns.constFind(tableColumn);
            if (col != t->columns.cend()) {
                info.originTable = t->name;
                info.originColumn = col->name;
                automaticKey = col->automaticKey;
                // Type and modifier are replaced together, since textSizeOf() reads the one in the
                // light of the other.
                type = col->type;
                typeModifier = col->typeModifier;
            }
        }
    }
    info.type = fieldTypeOf(type, automaticKey);
    info.size = textSizeOf(type, typeModifier);
    return info;
}

Store::TableRights Catalog::tableRights(const QString &table)
{
    // quote_ident makes the name literal: Orders keeps its capital, and a dot does not separate a
    // schema. An unknown table gives a NULL regclass, hence NULL privileges, which coalesce turns
    // into true.
    ResultPtr res = m_session.run(
        "SELECT coalesce(has_table_privilege(r, 'INSERT'), true), coalesce(has_table_privilege(r, 'UPDATE'), true), "
        "  coalesce(has_table_privilege(r, 'DELETE'), true) "
        "FROM (SELECT to_regclass(quote_ident($1)) AS r) t",
        {table.toUtf8()});
    Store::TableRights rights;
    if (PQntuples(res.get()) == 1) {
        rights.insert = PQgetvalue(res.get(), 0, 0)[0] == 't';
        rights.update = PQgetvalue(res.get(), 0, 1)[0] == 't';
        rights.remove = PQgetvalue(res.get(), 0, 2)[0] == 't';
    }
    return rights;
}

void Catalog::clear()
{
    // Ends the validity of every pointer that table() has returned.
    m_tables.clear();
    m_insertKeys.clear();
}

} // namespace db::pg
