#pragma once

#include "db/field.h"
#include "db/rowstore.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>

namespace db::pg {

// Type OIDs of the server's built-in types the program reads.
namespace oid {
constexpr uint32_t Bool = 16, Name = 19, Int8 = 20, Int2 = 21, Int4 = 23, Text = 25, Oid = 26, Float4 = 700,
                   Float8 = 701, Bpchar = 1042, Varchar = 1043, Date = 1082, Timestamp = 1114,
                   TimestampTz = 1184, Numeric = 1700;
}

// How a value of a server type reaches the engine's row store.
enum class ValueClass { Integer, Real, Flag, DateTime, Text };
ValueClass valueClassOf(uint32_t type);

// The field class of a column of a server type; AutoInc for a key the
// server draws from a sequence.
FieldType fieldTypeOf(uint32_t type, bool automaticKey);
// The declared size of a text column from its type modifier; 0: none.
int textSizeOf(uint32_t type, int typeModifier);

// A parameter as text in the server's input format; a null array for NULL.
QByteArray parameterText(const QVariant &value);
QByteArray parameterText(const RowStore &rows, const Cell &cell);
// The type a parameter is sent with: float8 for a real, so that "Прошел >=
// 3.5" compares an integer column with it as the file store does; 0 (the
// server infers it from where the parameter stands) for every other value.
uint32_t parameterType(const QVariant &value);
uint32_t parameterType(const Cell &cell);

// The cell a value of the server's text output becomes (text in utf8 is
// stored by the caller). Integers and reals are parsed without the locale.
struct ParsedValue {
    Cell::Kind kind = Cell::Null;
    qint64 i = 0;
    double d = 0;
    const char *text = nullptr; // Text: UTF-8, length bytes
    int length = 0;
};
ParsedValue parseValue(ValueClass cls, const char *text, int length);
QVariant toVariant(const ParsedValue &value);

} // namespace db::pg
