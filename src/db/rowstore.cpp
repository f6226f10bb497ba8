#include "db/rowstore.h"

#include <sqlite3.h>

#include <QDateTime>

namespace db {

void RowStore::reset(int columns)
{
    m_columns = columns;
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_arena.clear();
    m_arena.shrink_to_fit();
}

void RowStore::reserve(int rows)
{
    m_cells.reserve(size_t(rows) * size_t(m_columns));
}

int RowStore::appendFromStatement(sqlite3_stmt *stmt)
{
    const int row = rows();
    for (int c = 0; c < m_columns; ++c) {
        Cell cell;
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
            cell.kind = Cell::Int;
            cell.i = sqlite3_column_int64(stmt, c);
            break;
        case SQLITE_FLOAT:
            cell.kind = Cell::Real;
            cell.d = sqlite3_column_double(stmt, c);
            break;
        case SQLITE_NULL:
            break;
        default: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            const int n = sqlite3_column_bytes(stmt, c);
            cell.kind = Cell::Text;
            cell.offset = m_arena.size();
            cell.length = uint32_t(n);
            m_arena.append(p ? p : "", size_t(n));
            break;
        }
        }
        m_cells.push_back(cell);
    }
    return row;
}

int RowStore::appendEmpty()
{
    const int row = rows();
    m_cells.resize(m_cells.size() + size_t(m_columns));
    return row;
}

void RowStore::set(int row, int column, const Cell &value)
{
    m_cells[size_t(row) * size_t(m_columns) + size_t(column)] = value;
}

void RowStore::setText(int row, int column, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    Cell cell;
    cell.kind = Cell::Text;
    cell.offset = m_arena.size();
    cell.length = uint32_t(bytes.size());
    m_arena.append(bytes.constData(), size_t(bytes.size()));
    set(row, column, cell);
}

QString RowStore::text(const Cell &cell) const
{
    return QString::fromUtf8(m_arena.data() + cell.offset, qsizetype(cell.length));
}

QByteArray RowStore::utf8(const Cell &cell) const
{
    return QByteArray(m_arena.data() + cell.offset, qsizetype(cell.length));
}

void bindCell(sqlite3_stmt *stmt, int i, const RowStore &store, const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Null:
        sqlite3_bind_null(stmt, i);
        break;
    case Cell::Int:
        sqlite3_bind_int64(stmt, i, cell.i);
        break;
    case Cell::Real:
        sqlite3_bind_double(stmt, i, cell.d);
        break;
    case Cell::Text: {
        const QByteArray bytes = store.utf8(cell);
        sqlite3_bind_text(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

void bindVariant(sqlite3_stmt *stmt, int i, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, i);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(stmt, i, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        sqlite3_bind_int64(stmt, i, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, i, value.toDouble());
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const QString text = dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate)
                                                      : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QByteArray bytes = text.toUtf8();
        sqlite3_bind_text(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDate: {
        const QByteArray bytes = value.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray bytes = value.toString().toUtf8();
        sqlite3_bind_text(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

} // namespace db
