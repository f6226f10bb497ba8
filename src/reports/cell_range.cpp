/*
 * Converts between addresses as text and 1-based row and column numbers. CellRange::parse() reads
 * one or two corners with parseCorner() and sorts them so that first never exceeds last;
 * columnName(), cellAddress() and CellRange::address() go the other way. Numbers off the sheet end
 * in a WorkbookError.
 */
#include "reports/cell_range.h"

#include "reports/workbook_error.h"

#include <QStringList>

#include <utility>

using namespace Qt::StringLiterals;

namespace reports {

void throwNoSuchRow(int row)
{
    throw WorkbookError(u"На листе нет строки %1: строки нумеруются от 1 до %2."_s.arg(row).arg(kMaxRows));
}

void throwNoSuchColumn(int column)
{
    throw WorkbookError(u"На листе нет столбца %1: столбцы нумеруются от 1 до %2."_s.arg(column).arg(kMaxColumns));
}

namespace {

// One corner such as "B12"; false when the text is not one.
bool parseCorner(const QString &text, int &row, int &column)
{
    int i = 0;
    qint64 col = 0;
    // Four letters are enough to tell: the smallest such name, AAAA, is 18279 and already above
    // kMaxColumns.
    while (i < text.size() && i < 4) {
        const QChar ch = text[i].toUpper();
        if (ch < u'A' || ch > u'Z')
            break;
        // Base 26 with digits 1 to 26: AB is 1 * 26 + 2 = 28.
        col = col * 26 + (ch.unicode() - u'A' + 1);
        ++i;
    }
    if (i == 0 || col > kMaxColumns)
        return false;
    const int digitsStart = i;
    qint64 r = 0;
    // Stops once r passes kMaxRows, so a long run of digits cannot overflow; the check below then
    // rejects it.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && r <= kMaxRows) {
        r = r * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    if (i == digitsStart || i != text.size() || r < 1 || r > kMaxRows)
        return false;
    row = int(r);
    column = int(col);
    return true;
}

} // namespace

QString columnName(int column)
{
    checkColumn(column);
    QString name;
    while (column > 0) {
        // There is no zero digit, hence the - 1: 52 gives rest 25 (Z), then column 1 (A), so AZ.
        const int rest = (column - 1) % 26;
        name.prepend(QChar(u'A' + rest));
        column = (column - 1) / 26;
    }
    return name;
}

QString cellAddress(int row, int column)
{
    checkRow(row);
    return columnName(column) + QString::number(row);
}

CellRange CellRange::parse(const QString &address)
{
    const QString text = address.trimmed();
    // split() returns at least one part even for an empty text, so parts[0] exists.
    const QStringList parts = text.split(u':');
    CellRange r;
    bool ok = parts.size() <= 2 && parseCorner(parts[0], r.firstRow, r.firstColumn);
    if (ok && parts.size() == 2)
        ok = parseCorner(parts[1], r.lastRow, r.lastColumn);
    else if (ok) {
        r.lastRow = r.firstRow;
        r.lastColumn = r.firstColumn;
    }
    if (!ok)
        throw WorkbookError(u"Неверный адрес диапазона: \"%1\"."_s.arg(address));
    // Rows and columns are sorted separately, so B1:A3 becomes A1:B3.
    if (r.firstRow > r.lastRow)
        std::swap(r.firstRow, r.lastRow);
    if (r.firstColumn > r.lastColumn)
        std::swap(r.firstColumn, r.lastColumn);
    return r;
}

QString CellRange::address() const
{
    const QString first = cellAddress(firstRow, firstColumn);
    return isSingleCell() ? first : first + u':' + cellAddress(lastRow, lastColumn);
}

} // namespace reports
