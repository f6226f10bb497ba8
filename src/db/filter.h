#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace db {

class Field;

// A filter expression in the ADO recordset syntax:
//   [Фамилия] = 'O''Brien' AND Среднийбалл >= 4.5 OR (Код <> 3)
// Comparisons of a field with a literal (text in single quotes with
// doubled quotes inside, a number, #date#, NULL), =, <>, <, >, <=, >=,
// LIKE with * or % as wildcard; AND binds tighter than OR; parentheses.
// Text compares without regard to case, as recordset filters do.
class FilterExpr {
public:
    virtual ~FilterExpr() = default;
    // Resolves field names once; throws DbError for a malformed expression
    // or an unknown field.
    static std::shared_ptr<FilterExpr> parse(const QString &text,
                                             const std::function<Field *(const QString &)> &findField);
    virtual bool matches(const std::function<QVariant(const Field *)> &valueOf) const = 0;
};

} // namespace db
