#pragma once

#include "db/errors.h"

#include <QString>

namespace db {

// The store refused a row that breaks one of its rules (a key, a unique
// value, NOT NULL, CHECK, a reference): SQLSTATE class 23, whatever the
// language of the store's own message, which this error carries as it is.
class RowRefusedError : public DbError {
public:
    RowRefusedError(const QString &message, QString sqlState) : DbError(message), m_sqlState(std::move(sqlState)) {}
    // "23505", "23503", …
    const QString &sqlState() const noexcept { return m_sqlState; }

    // Whether an SQLSTATE is of that class.
    static bool isRowRefusal(const QString &sqlState) { return sqlState.startsWith(QLatin1String("23")); }

private:
    QString m_sqlState;
};

} // namespace db
