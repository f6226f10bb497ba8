// Moving through the rows shown, locating rows and looking values up by key.
#include "db/dataset.h"

#include "db/dataset_cells.h"

#include <algorithm>

namespace db {

// ----------------------------------------------------------------- moving

void Dataset::first()
{
    checkActive();
    checkBrowseMode();
    m_cur = 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyScrolled();
}

// With nothing shown both flags end up set and m_cur is 0, so m_cur alone does not prove that a
// row exists.
void Dataset::last()
{
    checkActive();
    checkBrowseMode();
    // The size becomes an int before the subtraction: an unsigned 0 - 1 would wrap instead of
    // giving the -1 that max() lifts to 0.
    m_cur = std::max(0, int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
    notifyScrolled();
}

void Dataset::next()
{
    moveBy(1);
}

void Dataset::prior()
{
    moveBy(-1);
}

// Returns the signed number of rows really moved. A flag tells that the move was cut short, not
// that an end was reached: with 10 rows, a step from 8 lands on 9 with m_eof clear, and the next
// step moves 0 and sets it.
int Dataset::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    m_bof = m_eof = false;
    int moved = 0;
    if (m_view.empty()) {
        m_bof = m_eof = true;
    } else if (distance > 0) {
        const int target = std::min(int(m_view.size()) - 1, m_cur + distance);
        moved = target - m_cur;
        if (moved < distance)
            m_eof = true;
        m_cur = target;
    } else if (distance < 0) {
        const int target = std::max(0, m_cur + distance);
        moved = target - m_cur;
        if (moved > distance)
            m_bof = true;
        m_cur = target;
    }
    notifyScrolled();
    return moved;
}

void Dataset::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    if (m_view.empty())
        return;
    // Positions count from 0; the flags stay clear even at the ends, unlike after first() and
    // last().
    m_cur = std::clamp(recNo, 0, int(m_view.size()) - 1);
    m_bof = m_eof = false;
    notifyScrolled();
}

// Built on the first request for a column and kept until invalidateIndexes(). It covers the rows
// of m_order, shown or not, and of rows sharing a key the first one wins. Adding another column's
// index may invalidate the reference returned.
const QHash<qint64, int> &Dataset::keyIndex(int column)
{
    auto it = m_keyIndexes.find(column);
    if (it != m_keyIndexes.end())
        return *it;
    QHash<qint64, int> index;
    index.reserve(qsizetype(m_order.size()));
    for (int r : m_order) {
        qint64 k;
        if (cellKey(m_store, m_store.cell(r, column), &k) && !index.contains(k))
            index.insert(k, r);
    }
    return *m_keyIndexes.insert(column, std::move(index));
}

void Dataset::invalidateIndexes()
{
    ++m_rowsChanges;
    m_keyIndexes.clear();
}

bool Dataset::locate(const QString &fieldName, const QVariant &value)
{
    checkActive();
    Field *f = fieldByName(fieldName);
    checkBrowseMode();
    int pos = -1;
    qint64 k;
    if (!f->isLookup() && f->column >= 0 && (f->dataType() == FieldType::Integer || f->dataType() == FieldType::AutoInc)
        && variantKey(value, &k)) {
        const auto &index = keyIndex(f->column);
        const auto it = index.constFind(k);
        // A key missing from the index is in no row at all, so the view is scanned only when the
        // indexed row is hidden.
        if (it != index.cend()) {
            pos = findInView(*it);
            if (pos < 0) {
                // The first row with that key is not shown; look among those shown.
                for (size_t i = 0; i < m_view.size() && pos < 0; ++i) {
                    qint64 rk;
                    if (m_view[i] >= 0 && cellKey(m_store, m_store.cell(m_view[i], f->column), &rk) && rk == k)
                        pos = int(i);
                }
            }
        }
    } else {
        const QVariant wanted = f->normalize(value);
        // A negative entry in m_view is the record being inserted, which has no row in m_store
        // yet.
        for (size_t i = 0; i < m_view.size() && pos < 0; ++i)
            if (m_view[i] >= 0 && rowValue(m_view[i], f) == wanted)
                pos = int(i);
    }
    if (pos < 0)
        return false;
    m_cur = pos;
    m_bof = m_eof = false;
    notifyScrolled();
    return true;
}

// Goes through the key index and leaves m_cur alone, so it also finds rows that the view hides.
QVariant Dataset::lookup(const QString &keyField, const QVariant &key, const QString &resultField)
{
    if (!isActive())
        return {};
    Field *kf = findField(keyField);
    Field *rf = findField(resultField);
    qint64 k;
    if (!kf || !rf || kf->column < 0 || !variantKey(key, &k))
        return {};
    const auto &index = keyIndex(kf->column);
    const auto it = index.constFind(k);
    return it == index.cend() ? QVariant() : rowValue(*it, rf);
}

} // namespace db
