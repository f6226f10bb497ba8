#pragma once

// Conversions between the values the engine holds and the cells of its row
// store, shared by the dataset's parts.

#include "db/dataset.h"
#include "db/errors.h"
#include "db/field.h"
#include "db/rowstore.h"

#include <QVariant>

#include <memory>
#include <vector>

namespace db {

enum class TypeClass { Unknown, Integer, Float, Text, Date, Flag };
// The value class of a field type: the integer kinds are one class.
TypeClass classOf(FieldType t);
// A stored cell as a value: qint64, double, QString or null.
QVariant rawValue(const RowStore &store, const Cell &cell);
// The integer key a cell or value holds; false when it holds none.
bool cellKey(const RowStore &store, const Cell &cell, qint64 *key);
bool variantKey(const QVariant &v, qint64 *key);
// A value as a cell of row/column (its text kept in the store).
Cell cellFor(const QVariant &value, RowStore &store, int row, int column);

// A field of a list by name: the exact name first, then without case.
Field *fieldNamed(const std::vector<std::unique_ptr<Field>> &fields, const QString &name);

// Runs a step that talks to the store; its failure is reported under the
// dataset's name.
template <class F>
void storeStep(const Dataset &dataset, F step)
{
    try {
        step();
    } catch (const DbError &e) {
        dataset.error(e.message());
    }
}

} // namespace db
