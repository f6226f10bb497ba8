/*
 * Decides which file column types fit a plan column, converts single values to that column's kind,
 * and formats values as text. An invalid QVariant stands for NULL throughout. convert() reports
 * trouble through its result: a cut still delivers a value, while a refusal leaves the value empty
 * and gives the reason.
 */
#include "import/import_values.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace accessdb {

namespace {

bool isIntegerType(ColumnType type)
{
    return type == ColumnType::Byte || type == ColumnType::Integer || type == ColumnType::LongInteger;
}

} // namespace

bool accepts(ValueKind kind, ColumnType type)
{
    switch (kind) {
    case ValueKind::Integer:
        return isIntegerType(type);
    case ValueKind::Real:
        // Integers widen to a number, but the reverse is not accepted, since a fraction would be
        // lost.
        return isIntegerType(type) || type == ColumnType::Double || type == ColumnType::Single
               || type == ColumnType::Currency || type == ColumnType::Decimal;
    case ValueKind::Text:
        return type == ColumnType::Text || type == ColumnType::Memo;
    case ValueKind::DateTime:
        return type == ColumnType::DateTime;
    case ValueKind::Flag:
        return type == ColumnType::YesNo;
    }
    return false;
}

Converted convert(const QVariant &value, const PlanColumn &column)
{
    Converted out;
    if (!value.isValid() || value.isNull())
        return out;
    switch (column.kind) {
    case ValueKind::Integer:
        out.value = QVariant(value.toLongLong());
        break;
    case ValueKind::Real:
        out.value = QVariant(value.toDouble());
        break;
    case ValueKind::Text: {
        QString text = value.toString();
        if (text.isEmpty())
            break;
        if (column.maxLength > 0 && text.size() > column.maxLength) {
            // The original length is noted before cutting: 60 characters in a column of 50 give
            // cutFrom 60 and 50 kept, or 49 if the fiftieth is the first half of a surrogate pair.
            out.cutFrom = int(text.size());
            text.truncate(column.maxLength);
            // Never leave half of a surrogate pair at the end.
            if (text.back().isHighSurrogate())
                text.chop(1);
        }
        out.value = QVariant(text);
        break;
    }
    case ValueKind::DateTime:
        // A value that could not be read as a date arrives here as another type; its number goes
        // into the reason.
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            out.value = value;
        else
            out.refused = u"«%1»: значение %2 — не дата (допустимы даты с 1 января 100 года по 31 декабря 9999 года)"_s
                              .arg(column.name, QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        break;
    case ValueKind::Flag:
        out.value = QVariant(value.toBool());
        break;
    }
    return out;
}

// RowImporter also compares unique values by this text, so changing a format changes what counts
// as a duplicate.
QString displayValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return u"NULL"_s;
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    return value.toString();
}

} // namespace accessdb
