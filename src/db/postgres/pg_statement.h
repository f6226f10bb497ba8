#pragma once

#include "db/postgres/pg_session.h"
#include "db/postgres/pg_sql.h"
#include "db/postgres/pg_values.h"
#include "db/store.h"

#include <memory>
#include <vector>

namespace db::pg {

// Appends row of a query's result to rows (which has the result's columns),
// each value parsed by the class of its column; returns the new row's index.
int appendResultRow(const PGresult *res, int row, const std::vector<ValueClass> &classes, RowStore &rows);
// The value classes of a query result's columns.
std::vector<ValueClass> resultClasses(const PGresult *res);

// A statement on the server. The whole result of a query is fetched by
// execute() (libpq keeps it as text) and read from there row by row; the
// text of each value goes into the row store without a QVariant. bind()
// refuses a text holding the character NUL, which the server cannot keep.
class PgStatement : public Statement {
public:
    PgStatement(std::shared_ptr<Session> session, const QString &sql);

    int parameterCount() const override { return m_sql.parameterCount; }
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
    ParsedValue parsed(int c) const;

    std::shared_ptr<Session> m_session;
    ServerSql m_sql;
    Access m_access = Access::Write;
    QString m_keyColumn; // an INSERT reports the key it gave in this column
    std::vector<QByteArray> m_params;
    std::vector<uint32_t> m_types;
    ResultPtr m_result;
    bool m_returnsRows = false;
    std::vector<ValueClass> m_classes;
    int m_row = -1;
    qint64 m_changed = 0;
};

} // namespace db::pg
