#include "db/rowstore.h"

#include <sqlite3.h>

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace db {

void RowStore::reset(int columns)
{
    m_columns = columns;
    m_rows = 0;
    m_cellBlocks.clear();
    m_textBlocks.clear();
    m_textUsed = kTextBlockSize;
}

Cell *RowStore::newRow()
{
    const size_t inBlock = size_t(m_rows) & kRowBlockMask;
    if (inBlock == 0)
        m_cellBlocks.push_back(std::make_unique_for_overwrite<Cell[]>((kRowBlockMask + 1) * size_t(std::max(m_columns, 1))));
    ++m_rows;
    return m_cellBlocks.back().get() + inBlock * size_t(m_columns);
}

uint64_t RowStore::storeText(const char *p, size_t n)
{
    if (n > kTextBlockSize) {
        // A long text gets a block of its own; the next text opens a new one.
        auto block = std::make_unique<char[]>(n);
        std::memcpy(block.get(), p, n);
        m_textBlocks.push_back(std::move(block));
        m_textUsed = kTextBlockSize;
        return uint64_t(m_textBlocks.size() - 1) << 32;
    }
    if (m_textUsed + n > kTextBlockSize) {
        m_textBlocks.push_back(std::make_unique_for_overwrite<char[]>(kTextBlockSize));
        m_textUsed = 0;
    }
    const uint64_t offset = (uint64_t(m_textBlocks.size() - 1) << 32) | m_textUsed;
    if (n)
        std::memcpy(m_textBlocks.back().get() + m_textUsed, p, n);
    m_textUsed += n;
    return offset;
}

int RowStore::appendFromStatement(sqlite3_stmt *stmt)
{
    const int row = m_rows;
    Cell *cells = newRow();
    for (int c = 0; c < m_columns; ++c) {
        Cell &cell = cells[c];
        cell.length = 0;
        cell.i = 0;
        // One call per cell; the value functions need no lock of their own.
        sqlite3_value *v = sqlite3_column_value(stmt, c);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            cell.kind = Cell::Int;
            cell.i = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            cell.kind = Cell::Real;
            cell.d = sqlite3_value_double(v);
            break;
        case SQLITE_NULL:
            cell.kind = Cell::Null;
            break;
        default: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
            const int n = sqlite3_value_bytes(v);
            cell.kind = Cell::Text;
            cell.length = uint32_t(n);
            cell.offset = storeText(p ? p : "", size_t(n));
            break;
        }
        }
    }
    return row;
}

int RowStore::appendNull()
{
    const int row = m_rows;
    Cell *cells = newRow();
    for (int c = 0; c < m_columns; ++c)
        cells[c] = Cell{};
    return row;
}

void RowStore::set(int row, int column, const Cell &value)
{
    mutableCell(row, column) = value;
}

void RowStore::setText(int row, int column, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    Cell cell{};
    cell.kind = Cell::Text;
    cell.length = uint32_t(bytes.size());
    cell.offset = storeText(bytes.constData(), size_t(bytes.size()));
    set(row, column, cell);
}

QString RowStore::text(const Cell &cell) const
{
    // An empty text may point at no block at all.
    if (cell.length == 0)
        return QStringLiteral("");
    return QString::fromUtf8(textData(cell), qsizetype(cell.length));
}

QByteArray RowStore::utf8(const Cell &cell) const
{
    if (cell.length == 0)
        return QByteArray("", 0);
    return QByteArray(textData(cell), qsizetype(cell.length));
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
