/*
 * Keeps a dataset's cells in row blocks and their text in separate byte blocks, with a Text cell
 * holding only a packed block number and position. reset() fixes the column count and drops all
 * blocks. Rows then come in through appendRow(), appendCopy() or appendNull(), and text bytes
 * through storeText(), which the other writers here share. A text offset has meaning only in the
 * store that issued it, so a Text cell must be read through that same store.
 */
#include "db/rowstore.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace db {

void RowStore::reset(int columns)
{
    m_columns = columns;
    m_rows = 0;
    m_cellBlocks.clear();
    m_textBlocks.clear();
    m_textUsed = kTextBlockSize;
}

void RowStore::addCellBlock()
{
    // A block holds 4096 rows: with 3 columns, row 5000 is row 904 of block 1 and starts at cell
    // 2712. The cells are left uninitialised, so whoever appends a row must set each of them.
    m_cellBlocks.push_back(std::make_unique_for_overwrite<Cell[]>((kRowBlockMask + 1) * size_t(std::max(m_columns, 1))));
}

uint64_t RowStore::storeText(const char *p, size_t n)
{
    if (n > kTextBlockSize) {
        // A long text gets a block of its own; the next text opens a new one.
        auto block = std::make_unique<char[]>(n);
        std::memcpy(block.get(), p, n);
        m_textBlocks.push_back(std::move(block));
        // Marking the block as full keeps later texts from being packed into it, as it is only n
        // bytes long.
        m_textUsed = kTextBlockSize;
        return uint64_t(m_textBlocks.size() - 1) << 32;
    }
    if (m_textUsed + n > kTextBlockSize) {
        m_textBlocks.push_back(std::make_unique_for_overwrite<char[]>(kTextBlockSize));
        m_textUsed = 0;
    }
    // Byte 10 of the second block becomes (1 << 32) | 10, which textData() splits again.
    const uint64_t offset = (uint64_t(m_textBlocks.size() - 1) << 32) | m_textUsed;
    if (n)
        std::memcpy(m_textBlocks.back().get() + m_textUsed, p, n);
    m_textUsed += n;
    return offset;
}

void RowStore::outOfRange(int row, int column) const
{
    throw std::out_of_range("RowStore: cell (" + std::to_string(row) + ", " + std::to_string(column)
                            + ") outside " + std::to_string(m_rows) + " rows of " + std::to_string(m_columns)
                            + " columns");
}

int RowStore::appendCopy(const RowStore &other, int row)
{
    if (other.m_columns != m_columns)
        throw std::invalid_argument("RowStore: a row of " + std::to_string(other.m_columns) + " columns copied into "
                                    + std::to_string(m_columns));
    const int copy = m_rows;
    Cell *cells = newRow();
    for (int c = 0; c < m_columns; ++c) {
        Cell cell = other.cell(row, c);
        // The copied offset points into the other store's blocks, so the bytes are stored here and
        // the offset replaced; other kinds are complete in the cell itself.
        if (cell.kind == Cell::Text && cell.length > 0)
            cell.offset = storeText(other.textData(cell), cell.length);
        cells[c] = cell;
    }
    return copy;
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
    // The bytes of a replaced text stay in the arena until reset().
    cell.offset = storeText(bytes.constData(), size_t(bytes.size()));
    set(row, column, cell);
}

QString RowStore::text(const Cell &cell) const
{
    // An empty text may point at no block at all.
    if (cell.length == 0)
        return u""_s;
    return QString::fromUtf8(textData(cell), qsizetype(cell.length));
}

bool RowStore::sameValue(const Cell &cell, const RowStore &other, const Cell &otherCell) const
{
    if (cell.kind != otherCell.kind)
        return false;
    switch (cell.kind) {
    case Cell::Null: return true;
    case Cell::Int: return cell.i == otherCell.i;
    // NaN compares unequal to itself, so two NaNs are matched explicitly; otherwise an untouched
    // cell would look changed.
    case Cell::Real: return cell.d == otherCell.d || (cell.d != cell.d && otherCell.d != otherCell.d);
    case Cell::Text:
        return cell.length == otherCell.length
            && (cell.length == 0 || std::memcmp(textData(cell), other.textData(otherCell), cell.length) == 0);
    }
    return false;
}

QByteArray RowStore::utf8(const Cell &cell) const
{
    if (cell.length == 0)
        return QByteArray("", 0);
    return QByteArray(textData(cell), qsizetype(cell.length));
}

} // namespace db
