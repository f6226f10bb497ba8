#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace db {

// One stored cell as the store gave it: null, integer, real or text.
// Text lives in the store's arena (UTF-8) so reading a table allocates
// nothing per value.
struct Cell {
    enum Kind : uint8_t { Null, Int, Real, Text };
    Kind kind = Null;
    uint32_t length = 0;
    union {
        qint64 i;
        double d;
        uint64_t offset;
    };
    Cell() : i(0) {}
};

// Rows of one dataset, row-major, fixed number of columns.
class RowStore {
public:
    void reset(int columns);
    int columns() const { return m_columns; }
    int rows() const { return m_columns ? int(m_cells.size() / size_t(m_columns)) : 0; }

    // Appends the current row of a stepped statement (columns 0..columns-1).
    int appendFromStatement(sqlite3_stmt *stmt);
    int appendEmpty();
    const Cell &cell(int row, int column) const { return m_cells[size_t(row) * size_t(m_columns) + size_t(column)]; }
    void set(int row, int column, const Cell &value);
    void setText(int row, int column, const QString &text);
    QString text(const Cell &cell) const;
    QByteArray utf8(const Cell &cell) const;
    void reserve(int rows);

private:
    int m_columns = 0;
    std::vector<Cell> m_cells;
    std::string m_arena;
};

// Binds a stored cell or a value to statement parameter i (1-based).
void bindCell(sqlite3_stmt *stmt, int i, const RowStore &store, const Cell &cell);
void bindVariant(sqlite3_stmt *stmt, int i, const QVariant &value);

} // namespace db
