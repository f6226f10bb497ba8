#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace db {

// One stored cell as the store gave it: null, integer, real or text.
// Text lives in the store's arena (UTF-8) so reading a table allocates
// nothing per value.
struct Cell {
    enum Kind : uint8_t { Null, Int, Real, Text };
    Kind kind;
    uint32_t length;
    union {
        qint64 i;
        double d;
        uint64_t offset; // text: arena block << 32 | position in the block
    };
};
static_assert(std::is_trivial_v<Cell>);

// Rows of one dataset, row-major, fixed number of columns. Cells and text
// are kept in blocks that never move, so growing never copies what was read.
class RowStore {
public:
    void reset(int columns);
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }

    // For a store's statement filling a row: appends a row whose cells the
    // caller sets (all columns() of them) and returns them; rows() - 1 is
    // its index.
    Cell *appendRow() { return newRow(); }
    // Keeps UTF-8 text in the arena; the result is a Text cell's offset.
    uint64_t storeText(const char *p, size_t n);
    // Appends a row of empty cells.
    int appendNull();
    // A cell outside the rows and columns held throws std::out_of_range:
    // reading rows that are not there is a fault of the caller, never a
    // value.
    const Cell &cell(int row, int column) const
    {
        if (unsigned(row) >= unsigned(m_rows) || unsigned(column) >= unsigned(m_columns)) [[unlikely]]
            outOfRange(row, column);
        return m_cellBlocks[size_t(row) >> kRowBlockBits][(size_t(row) & kRowBlockMask) * size_t(m_columns) + size_t(column)];
    }
    // Appends a copy of a row of another store with the same columns (its
    // text kept here); returns its index.
    int appendCopy(const RowStore &other, int row);
    void set(int row, int column, const Cell &value);
    void setText(int row, int column, const QString &text);
    QString text(const Cell &cell) const;
    QByteArray utf8(const Cell &cell) const;
    // Whether a cell of this store holds the same value as a cell of other.
    bool sameValue(const Cell &cell, const RowStore &other, const Cell &otherCell) const;

private:
    static constexpr size_t kRowBlockBits = 12;
    static constexpr size_t kRowBlockMask = (size_t(1) << kRowBlockBits) - 1;
    static constexpr size_t kTextBlockSize = size_t(1) << 20;

    [[noreturn]] void outOfRange(int row, int column) const;
    Cell &mutableCell(int row, int column)
    {
        if (unsigned(row) >= unsigned(m_rows) || unsigned(column) >= unsigned(m_columns)) [[unlikely]]
            outOfRange(row, column);
        return m_cellBlocks[size_t(row) >> kRowBlockBits][(size_t(row) & kRowBlockMask) * size_t(m_columns) + size_t(column)];
    }
    Cell *newRow()
    {
        const size_t inBlock = size_t(m_rows) & kRowBlockMask;
        if (inBlock == 0)
            addCellBlock();
        ++m_rows;
        return m_cellBlocks.back().get() + inBlock * size_t(m_columns);
    }
    void addCellBlock();
    const char *textData(const Cell &cell) const
    {
        return m_textBlocks[size_t(cell.offset >> 32)].get() + (cell.offset & 0xffffffffu);
    }

    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::unique_ptr<Cell[]>> m_cellBlocks;
    std::vector<std::unique_ptr<char[]>> m_textBlocks;
    size_t m_textUsed = kTextBlockSize; // used bytes of the last text block
};

} // namespace db
