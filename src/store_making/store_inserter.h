#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace db {
class Store;
}

namespace store {

// Inserts many rows into one table, many rows to a statement: each batch is
// one INSERT with a row of "?" per row, prepared afresh, so a statement is
// never bound again after it ran. Values reach the store only as
// parameters. Failures throw db::DbError.
class RowInserter {
public:
    RowInserter(db::Store &store, const QString &table, const QStringList &columns, int rowsPerBatch = 64);
    RowInserter(const RowInserter &) = delete;
    RowInserter &operator=(const RowInserter &) = delete;

    // Adds the next value of the row being filled (columns in order); the
    // batch goes to the store when it is full.
    void add(const QVariant &value)
    {
        m_values.push_back(value);
        if (int(m_values.size()) == m_batchValues)
            flush();
    }
    // Sends the rows not sent yet. Call it at the end.
    void finish();

private:
    void flush();
    QString sqlFor(int rows) const;

    db::Store &m_store;
    QString m_head;  // INSERT INTO "table" ("a", "b") VALUES
    QString m_row;   // (?, ?)
    int m_columns;
    int m_batchValues;
    QString m_batchSql;
    std::vector<QVariant> m_values;
};

} // namespace store
