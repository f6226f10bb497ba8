#pragma once

#include "import/access_file.h"
#include "import/import_plan.h"

#include <QString>
#include <QVariant>

// Turning a value read from an Access file into the value the new store
// keeps, so that it means the same there.
namespace accessdb {

// Whether a column of the file's type can fill a column of the plan's kind
// without losing meaning: integer types for an integer, any number type for
// a number, Text or Memo for text, Date/Time for a date, Yes/No for a flag.
bool accepts(ValueKind kind, ColumnType type);

struct Converted {
    QVariant value;     // qint64, double, QString, QDate, QDateTime, bool; invalid: NULL
    int cutFrom = 0;    // text longer than the column takes: its length before the cut
    QString refused;    // not empty: the value means nothing the store can keep, and why
};

// Converts a value as File::readRows() gives it to the class of column.
// Empty text becomes NULL, as the program itself stores it; text over the
// column's size is cut to it (cutFrom tells). A date that is no date (see
// dateFromAccess) is refused: the row is not to be stored.
Converted convert(const QVariant &value, const PlanColumn &column);

// A value as a report shows it (a key, a reference).
QString displayValue(const QVariant &value);

} // namespace accessdb
