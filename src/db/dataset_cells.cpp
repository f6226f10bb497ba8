/*
 * Translates between QVariants and row-store cells, and reads integer keys out of either form so
 * that the two can be compared. Numbers and flags travel inside the cell itself, while text and
 * dates live in the store, so a text cell can only be read together with the store that holds it.
 */
#include "db/dataset_cells.h"

#include "db/field.h"

namespace db {

TypeClass classOf(FieldType t)
{
    switch (t) {
    case FieldType::AutoInc:
    case FieldType::Integer: return TypeClass::Integer;
    case FieldType::Float: return TypeClass::Float;
    case FieldType::Text: return TypeClass::Text;
    case FieldType::DateTime: return TypeClass::Date;
    case FieldType::Boolean: return TypeClass::Flag;
    }
    return TypeClass::Unknown;
}

QVariant rawValue(const RowStore &store, const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Null: return {};
    case Cell::Int: return QVariant::fromValue<qint64>(cell.i);
    case Cell::Real: return QVariant(cell.d);
    case Cell::Text: return QVariant(store.text(cell));
    }
    return {};
}

bool cellKey(const RowStore &store, const Cell &cell, qint64 *key)
{
    switch (cell.kind) {
    case Cell::Int: *key = cell.i; return true;
    // A real counts as a key only when it survives the trip through qint64: 3.0 gives 3, while 3.5
    // comes back as 3.0 and is refused.
    case Cell::Real:
        if (cell.d != double(qint64(cell.d)))
            return false;
        *key = qint64(cell.d);
        return true;
    case Cell::Text: {
        bool ok = false;
        *key = store.text(cell).trimmed().toLongLong(&ok);
        return ok;
    }
    case Cell::Null: break;
    }
    return false;
}

bool variantKey(const QVariant &v, qint64 *key)
{
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    // Doubles are tested here because toLongLong would round them, and 2.5 would then pass for a
    // whole-number key.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d != double(qint64(d)))
            return false;
        *key = qint64(d);
        return true;
    }
    *key = v.toLongLong(&ok);
    return ok;
}

Cell cellFor(const QVariant &value, RowStore &store, int row, int column)
{
    Cell cell{};
    if (!value.isValid() || value.isNull())
        return cell;
    switch (value.typeId()) {
    case QMetaType::Bool:
        cell.kind = Cell::Int;
        cell.i = value.toBool() ? 1 : 0;
        return cell;
    case QMetaType::Double:
        cell.kind = Cell::Real;
        cell.d = value.toDouble();
        return cell;
    case QMetaType::LongLong:
    case QMetaType::Int:
        cell.kind = Cell::Int;
        cell.i = value.toLongLong();
        return cell;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        if (!dateOf(value).isValid())
            return cell;
        // Text goes into the store at row and column at once and its cell is read back; for
        // numbers, flags and nulls the store stays untouched.
        store.setText(row, column, storedDateText(value));
        return store.cell(row, column);
    default:
        store.setText(row, column, value.toString());
        return store.cell(row, column);
    }
}

} // namespace db
