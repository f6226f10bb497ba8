#pragma once

#include "store_making/store_tables.h"
#include "db/store.h"

#include <QStringList>
#include <QVariant>

#include <memory>

using namespace Qt::StringLiterals;

// Reading a store's rows through the store interface, alike from a file and
// from a server: every row of a table as "value|value|..." (NULL as "∅"),
// ordered by key.
inline QStringList storeRows(db::Store &store, const QString &table)
{
    const std::unique_ptr<db::Statement> read =
        store.prepare(uR"(SELECT * FROM %1 ORDER BY "Код")"_s.arg(store::quotedName(table)));
    read->execute();
    QStringList rows;
    while (read->next()) {
        QStringList values;
        for (int c = 0; c < read->columnCount(); ++c) {
            const QVariant value = read->value(c);
            values << (value.isNull() ? u"∅"_s : value.toString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// The first value of a query's first row.
inline QVariant storeValue(db::Store &store, const QString &sql, const QVariantList &params = {})
{
    const std::unique_ptr<db::Statement> query = store.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        query->bind(i, params[i]);
    query->execute();
    return query->next() ? query->value(0) : QVariant();
}

// An open store for a file path or connection string.
inline std::unique_ptr<db::Store> openStore(const QString &locator)
{
    std::unique_ptr<db::Store> store = db::makeStore(locator);
    store->open();
    return store;
}
