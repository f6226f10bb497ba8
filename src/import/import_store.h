#pragma once

#include "import/import_plan.h"
#include "import/import_rows.h"

#include <QString>
#include <QStringList>

namespace db {
class Store;
} // namespace db

// Writing imported rows into a store through the store interface (an SQLite
// file or a PostgreSQL database alike): every row with its own key, all in
// one transaction, a row the store's rules refuse left out on its own.
namespace accessdb {

class StoreSink : public RowSink {
public:
    explicit StoreSink(db::Store &store);
    ~StoreSink() override;

    void begin() override;
    // Empties a table whose rows the store came with (replacesStoreRows)
    // and prepares the insert.
    void beginTable(const PlanTable &table) override;
    // Refusals are the store's constraint failures and values the store
    // cannot keep (a server's text cannot hold the character NUL); any
    // other failure (a full disk, a lost server) is thrown.
    QString insert(const QVariantList &values) override;
    // The store's automatic key continues after the highest key stored.
    void endTable(const PlanTable &table) override;
    void commit() override;
    void rollback() noexcept override;

private:
    db::Store &m_store;
    QString m_insertSql;
    QStringList m_columns; // of the current table, in the insert's order
    bool m_open = false;
};

// The tables of the plan that hold rows in the store, with their counts
// ("Выпускник: 120 rows"); rows the store comes with in a table marked
// replacesStoreRows do not count. Empty: the store can take an import.
QStringList tablesWithRows(db::Store &store, const Plan &plan);

} // namespace accessdb
