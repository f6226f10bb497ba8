#pragma once

#include "db/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db::sqlite {

class SqliteStore;

// A prepared SQLite statement. A statement that would open a transaction
// (reading or writing) first has the store check that its file is still the
// one opened (a connection that only reads has no store).
class SqliteStatement final : public Statement {
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt, SqliteStore *store);
    // Prepares sql on a connection (null: not open); throws DbError.
    static std::unique_ptr<Statement> prepare(sqlite3 *db, const QString &sql, SqliteStore *store);
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    int parameterCount() const override;
    void bind(int index, const QVariant &value) override;
    void bind(int index, const RowStore &rows, const Cell &cell) override;
    void execute() override;
    bool next() override;
    int columnCount() const override;
    ColumnInfo column(int c) const override;
    int appendRow(RowStore &rows) const override;
    QVariant value(int c) const override;
    qint64 changedRows() const override { return m_changed; }

private:
    [[noreturn]] void fail() const;
    void readyForBinding();

    SqliteStore *m_store;
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
    bool m_pendingRow = false; // execute() stepped onto the first row
    bool m_done = true;
    bool m_ran = false;        // executed since the last reset
    qint64 m_changed = 0;
};

} // namespace db::sqlite
