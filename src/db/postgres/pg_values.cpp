/*
 * Converts values between the program's types and the text form libpq exchanges with the server.
 * On the way out parameterText() gives the text and parameterType() the type to declare; a null
 * array stands for NULL and an empty one for empty text, a difference the statement code relies
 * on. On the way back valueClassOf() picks a class from the column's type once per result,
 * parseValue() reads the text by that class, and toVariant() wraps what it found. Text that does
 * not parse as a number is kept as text.
 */
#include "db/postgres/pg_values.h"

#include <QDate>
#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace db::pg {

ValueClass valueClassOf(uint32_t type)
{
    switch (type) {
    case oid::Int2:
    case oid::Int4:
    case oid::Int8:
    case oid::Oid:
        return ValueClass::Integer;
    case oid::Float4:
    case oid::Float8:
    case oid::Numeric:
        return ValueClass::Real;
    case oid::Bool:
        return ValueClass::Flag;
    // Only timestamp gets the class whose midnight is cut in parseValue(). Date and timestamptz
    // fall to Text and keep the server's wording, though fieldTypeOf() reports all three as
    // DateTime.
    case oid::Timestamp:
        return ValueClass::DateTime;
    default:
        return ValueClass::Text;
    }
}

FieldType fieldTypeOf(uint32_t type, bool automaticKey)
{
    switch (type) {
    case oid::Int2:
    case oid::Int4:
    case oid::Int8:
    case oid::Oid:
        // The key flag matters for integer types alone; elsewhere it is ignored.
        return automaticKey ? FieldType::AutoInc : FieldType::Integer;
    case oid::Float4:
    case oid::Float8:
    case oid::Numeric:
        return FieldType::Float;
    case oid::Date:
    case oid::Timestamp:
    case oid::TimestampTz:
        return FieldType::DateTime;
    case oid::Bool:
        return FieldType::Boolean;
    default:
        return FieldType::Text;
    }
}

// varchar(20) comes with modifier 24 and gives 20. A varchar without a length has modifier -1 and
// gives 0, as do the other types.
int textSizeOf(uint32_t type, int typeModifier)
{
    // varchar(n) and char(n) keep n + 4 (the length word) in the modifier.
    if ((type == oid::Varchar || type == oid::Bpchar) && typeModifier >= 4)
        return typeModifier - 4;
    return 0;
}

namespace {

QByteArray doubleText(double d)
{
    if (std::isnan(d))
        return QByteArrayLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    // The longest shortest form of a double, such as -1.7976931348623157e+308, takes 24
    // characters, so the conversion does not run out of room.
    char buf[32];
    // The shortest text that reads back as the same double, with a point.
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return QByteArray(buf, qsizetype(r.ptr - buf));
}

// A date and time as its date and time of day stand, never through the local
// zone (where the zone skips that hour, a local QDateTime is invalid and
// would write nothing).
QByteArray dateTimeText(const QDateTime &dt)
{
    if (!dt.date().isValid())
        return QByteArray();
    // An invalid time counts as midnight. Fractions of a second are dropped: 14:07:09.250 is
    // written as 14:07:09.
    const QTime time = dt.time().isValid() ? dt.time() : QTime(0, 0);
    return (dt.date().toString(Qt::ISODate) + u' ' + time.toString(u"HH:mm:ss"_s)).toLatin1();
}

} // namespace

QByteArray parameterText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QByteArray();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Read as unsigned, so a value above 9223372036854775807 does not turn negative.
        return QByteArray::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return doubleText(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QTime:
        return value.toTime().toString(u"HH:mm:ss"_s).toLatin1();
    default: {
        QByteArray text = value.toString().toUtf8();
        // In Qt 6 a variant holding a null QString is not itself null, so it gets past the check
        // at the top and would go as NULL here.
        if (text.isNull())
            text = QByteArray("", 0); // empty text is not NULL
        return text;
    }
    }
}

QByteArray parameterText(const RowStore &rows, const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Null:
        return QByteArray();
    case Cell::Int:
        return QByteArray::number(cell.i);
    case Cell::Real:
        return doubleText(cell.d);
    case Cell::Text: {
        // NULL has its own cell kind, so a text cell of length 0 must give an empty array, not a
        // null one.
        QByteArray text = rows.utf8(cell);
        if (text.isNull())
            text = QByteArray("", 0);
        return text;
    }
    }
    return QByteArray();
}

uint32_t parameterType(const QVariant &value)
{
    const int type = value.isNull() ? QMetaType::UnknownType : value.typeId();
    // Type 0 lets the server infer the type from the context. A double is declared as float8,
    // because in "intcol * $1" the server would infer integer and reject the text 2.5.
    return type == QMetaType::Double || type == QMetaType::Float ? oid::Float8 : 0;
}

uint32_t parameterType(const Cell &cell)
{
    return cell.kind == Cell::Real ? oid::Float8 : 0;
}

// The result borrows the text instead of copying it, so it must be used while the libpq result
// lives.
ParsedValue parseValue(ValueClass cls, const char *text, int length)
{
    ParsedValue v;
    const char *end = text + length;
    switch (cls) {
    case ValueClass::Integer:
        if (std::from_chars(text, end, v.i).ec == std::errc()) {
            v.kind = Cell::Int;
            return v;
        }
        break;
    case ValueClass::Real: {
        if (std::from_chars(text, end, v.d).ec == std::errc()) {
            v.kind = Cell::Real;
            return v;
        }
        // The server writes NaN and Infinity in words.
        const char *p = text + (length && (*text == '-' || *text == '+') ? 1 : 0);
        // The length check is needed: strncmp over the remaining length alone would also accept
        // "Inf" or an empty text.
        if (std::strncmp(p, "Infinity", size_t(end - p)) == 0 && end - p == 8) {
            v.kind = Cell::Real;
            v.d = *text == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return v;
        }
        if (end - p == 3 && std::strncmp(p, "NaN", 3) == 0) {
            v.kind = Cell::Real;
            v.d = std::numeric_limits<double>::quiet_NaN();
            return v;
        }
        // A numeric beyond the range of a double, such as 1 followed by 400 zeros, ends up here
        // and stays text.
        break;
    }
    case ValueClass::Flag:
        v.kind = Cell::Int;
        // The server writes a boolean as t or f; it becomes the integer 1 or 0, so toVariant()
        // gives a number, not a bool.
        v.i = length > 0 && (text[0] == 't' || text[0] == '1') ? 1 : 0;
        return v;
    case ValueClass::DateTime:
        // "yyyy-MM-dd 00:00:00" is a date: stored as "yyyy-MM-dd", the way
        // the file store keeps dates.
        if (length == 19 && std::memcmp(text + 10, " 00:00:00", 9) == 0)
            length = 10;
        // "2024-05-03 00:00:00" is cut to its first 10 bytes; a time with a fraction is longer
        // than 19 and stays whole. Just the length changes, so readers must use it and not look
        // for a closing NUL.
        break;
    case ValueClass::Text:
        break;
    }
    v.kind = Cell::Text;
    v.text = text;
    v.length = length;
    return v;
}

QVariant toVariant(const ParsedValue &value)
{
    switch (value.kind) {
    case Cell::Null:
        return QVariant();
    case Cell::Int:
        return QVariant(value.i);
    case Cell::Real:
        return QVariant(value.d);
    case Cell::Text:
        // fromUtf8() copies the bytes, so the QVariant may outlive the result they came from.
        return QVariant(QString::fromUtf8(value.text, value.length));
    }
    return QVariant();
}

} // namespace db::pg
