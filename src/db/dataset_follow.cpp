// Following the store: reading the rows again after others changed them,
// keeping the current record, and telling the links only what changed.
#include "db/dataset.h"

#include "db/dataset_cells.h"
#include "db/filter.h"
#include "db/store_follower.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace db {

QStringList Dataset::tablesRead() const
{
    QStringList tables;
    for (const auto &f : m_fields)
        if (!f->isLookup() && !f->originTable.isEmpty() && !tables.contains(f->originTable))
            tables << f->originTable;
    for (auto it = m_tableKeys.cbegin(); it != m_tableKeys.cend(); ++it)
        if (!tables.contains(it.key()))
            tables << it.key();
    return tables;
}

bool Dataset::readsTable(const QString &table) const
{
    const QStringList tables = tablesRead();
    return std::any_of(tables.begin(), tables.end(),
                       [&](const QString &t) { return t.compare(table, Qt::CaseInsensitive) == 0; });
}

QVariant Dataset::currentRecordKey() const
{
    const int keyColumn = mainKeyColumn();
    if (m_view.empty() || keyColumn < 0)
        return {};
    const int row = m_view[size_t(m_cur)];
    qint64 key = 0;
    if (row < 0 || !cellKey(m_store, m_store.cell(row, keyColumn), &key))
        return {};
    return QVariant::fromValue(key);
}

void Dataset::notifyRowsRefreshed(const RowChanges *changes)
{
    const auto sources = m_sources;
    for (DataSource *s : sources) {
        const auto links = s->links();
        for (DataLink *l : links)
            l->rowsRefreshed(changes);
    }
}

void Dataset::leftEditing()
{
    // Changes of others that waited for this record (or for a detail's)
    // are put in place now, from the event loop (the caller of post or
    // cancel goes on first).
    if (m_connection && m_connection->follower())
        m_connection->follower()->catchUp(this);
}

void Dataset::tellWrittenHere()
{
    if (!m_connection)
        return;
    if (StoreFollower *follower = m_connection->follower())
        follower->writtenHere(this, tablesRead());
    for (Dataset *d : m_connection->datasets())
        if (d != this && d->looksUpIn(this))
            d->lookupRowsChanged();
}

namespace {

bool sameRow(const RowStore &a, int rowA, const RowStore &b, int rowB)
{
    if (a.columns() != b.columns())
        return false;
    for (int c = 0; c < a.columns(); ++c)
        if (!a.sameValue(a.cell(rowA, c), b, b.cell(rowB, c)))
            return false;
    return true;
}

} // namespace

bool Dataset::readyToReread()
{
    if (!isActive() || !followsStore())
        return false;
    if (m_state != DatasetState::Browse || rowsHeld()) {
        m_changesWaiting = true;
        return false;
    }
    return true;
}

FollowRead Dataset::followRead(const QList<qint64> &keys) const
{
    FollowRead r;
    r.dataset = const_cast<Dataset *>(this);
    r.base = ownRowChanges();
    r.select = selectSql();
    r.order = orderSql();
    r.params = selectParams();
    r.columns = m_store.columns();
    r.detailColumn = m_detailColumn;
    if (const Field *key = pieceKey()) {
        r.inPieces = true;
        r.keyName = quoteIdentifier(columnOf(key));
        r.keyColumn = key->column;
    }
    const int keyColumn = mainKeyColumn();
    if (isTableDataset() && keyColumn >= 0 && !keys.isEmpty() && keys.size() <= kMostKeysReadAgain) {
        const Field *keyField = nullptr;
        for (const auto &f : m_fields)
            if (!f->isLookup() && f->column == keyColumn)
                keyField = f.get();
        r.keyName = quoteIdentifier(keyField ? columnOf(keyField) : u"Код"_s);
        r.keyColumn = keyColumn;
        r.keys = keys;
        std::sort(r.keys.begin(), r.keys.end());
    }
    return r;
}

std::optional<bool> Dataset::takeFollowRows(FollowRows &rows)
{
    if (!isActive() || ownRowChanges() != rows.base || rows.rows.columns() != m_store.columns())
        return std::nullopt;
    const quint64 before = m_rowsChanges;
    const bool changed = rows.keyed() ? mergeRowsAgain(rows)
                                      : swapInRows(std::move(rows.rows), std::move(rows.order),
                                                   m_detailColumn >= 0 ? std::optional(std::move(rows.detailRanges))
                                                                       : std::nullopt);
    m_followedChanges += m_rowsChanges - before;
    return changed;
}

bool Dataset::swapInRows(RowStore rows, std::vector<int> order,
                         std::optional<QHash<qint64, std::pair<int, int>>> detailRanges)
{
    m_changesWaiting = false;
    // The rows held before stay whole until the new ones are complete: they
    // serve for telling what changed.
    RowStore old;
    return reread(old, [&] {
        old = std::exchange(m_store, std::move(rows));
        m_order = std::move(order);
        // A detail's ranges, when worked out where the rows were read.
        m_detailRangesValid = detailRanges.has_value() && m_detailColumn >= 0;
        if (m_detailRangesValid)
            m_detailRanges = std::move(*detailRanges);
        invalidateIndexes();
    });
}

namespace {

// Statements on the program's own connection.
StatementMaker statementsOf(Store &store)
{
    return [&store](const QString &sql) { return store.prepare(sql); };
}

} // namespace

bool Dataset::rereadFromStore()
{
    if (!readyToReread())
        return false;
    // Read into rows of their own first: the store may be waited for, and
    // an edit begun meanwhile is left alone.
    FollowRows rows;
    storeStep(*this, [&] { rows = readFollowRows(followRead(), statementsOf(store()), false); });
    if (!readyToReread())
        return false;
    return takeFollowRows(rows).value_or(false);
}

std::optional<bool> Dataset::rereadFromStoreInPieces(const QDeadlineTimer &deadline)
{
    if (!readyToReread()) {
        m_pieces.reset();
        return false;
    }
    if (!pieceKey()) {
        m_pieces.reset();
        return rereadFromStore();
    }
    // Rows changed here since the first piece: what was read may be older.
    if (m_pieces && m_pieces->rowsChanges != m_rowsChanges)
        m_pieces.reset();
    if (!m_pieces) {
        m_pieces = std::make_unique<Pieces>();
        m_pieces->rows.reset(m_store.columns());
        m_pieces->rowsChanges = m_rowsChanges;
    }
    const FollowRead read = followRead();
    try {
        bool more = false;
        do
            storeStep(*this, [&] {
                more = readFollowPiece(read, statementsOf(store()), m_pieces->rows, m_pieces->lastKey, kRowsPerPiece);
            });
        while (more && !deadline.hasExpired());
        if (more)
            return std::nullopt;
    } catch (...) {
        m_pieces.reset();
        throw;
    }
    const std::unique_ptr<Pieces> pieces = std::move(m_pieces);
    std::vector<int> order = readOrder(pieces->rows, m_detailColumn);
    return swapInRows(std::move(pieces->rows), std::move(order));
}

const Field *Dataset::pieceKey() const
{
    // A table read in the order of its automatic key, with no parameters:
    // each piece goes on after the last key read.
    if (!isTableDataset() || orderSql().isEmpty() || !selectParams().isEmpty())
        return nullptr;
    const Field *key = findField(u"Код"_s);
    if (!key || key->isLookup() || key->column < 0 || key->dataType() != FieldType::AutoInc)
        return nullptr;
    return key;
}

bool Dataset::rereadRowsFromStore(const QList<qint64> &keys)
{
    if (!readyToReread())
        return false;
    const FollowRead read = followRead(keys);
    FollowRows rows;
    storeStep(*this, [&] { rows = readFollowRows(read, statementsOf(store()), false); });
    return takeFollowRows(rows).value_or(false);
}

bool Dataset::mergeRowsAgain(FollowRows &fresh)
{
    m_changesWaiting = false;
    const int keyColumn = mainKeyColumn();
    RowStore unused;
    const bool changed = reread(unused, [&] {
        // The rows as they are now, appended to the rows held: those they
        // replace keep their old values (for telling what changed) but
        // leave the order.
        std::vector<int> added;
        added.reserve(size_t(fresh.rows.rows()));
        for (int r = 0; r < fresh.rows.rows(); ++r)
            added.push_back(m_store.appendCopy(fresh.rows, r));
        const QSet<qint64> asked(fresh.keys.begin(), fresh.keys.end());
        auto keyOf = [&](int row, qint64 *k) { return cellKey(m_store, m_store.cell(row, keyColumn), k); };
        m_order.erase(std::remove_if(m_order.begin(), m_order.end(),
                                     [&](int r) {
                                         qint64 k;
                                         return keyOf(r, &k) && asked.contains(k);
                                     }),
                      m_order.end());
        // Each row where reading the table would put it: by its master key
        // for a detail (rows without one first), then by its key; a table
        // whose key is typed in keeps no order, and a new row goes last.
        const Field *key = findField(u"Код"_s);
        const bool byKey = key && key->dataType() == FieldType::AutoInc;
        auto rank = [&](int row) {
            qint64 master = std::numeric_limits<qint64>::min();
            if (m_detailColumn >= 0 && !cellKey(m_store, m_store.cell(row, m_detailColumn), &master))
                master = std::numeric_limits<qint64>::min();
            qint64 k = 0;
            keyOf(row, &k);
            return std::pair{master, byKey ? k : 0};
        };
        for (int row : added) {
            if (m_detailColumn < 0 && !byKey) {
                m_order.push_back(row);
                continue;
            }
            const auto r = rank(row);
            const auto at = std::upper_bound(m_order.begin(), m_order.end(), r,
                                             [&](const auto &value, int other) { return value < rank(other); });
            m_order.insert(at, row);
        }
        m_detailRangesValid = false;
        invalidateIndexes();
    });
    dropReplacedRows();
    return changed;
}

void Dataset::dropReplacedRows()
{
    const int live = int(m_order.size());
    const int replaced = m_store.rows() - live;
    // Dropping them copies the rows kept: at once for a table of a few
    // pieces, for a larger one once they are an eighth of it. (An uncertain
    // write still names its row by position.)
    if (replaced <= 0 || m_uncertain || (live > kRowsPerPiece && replaced < live / 8))
        return;
    std::vector<int> moved(size_t(m_store.rows()), -1);
    RowStore kept;
    kept.reset(m_store.columns());
    for (int r : m_order)
        moved[size_t(r)] = kept.appendCopy(m_store, r);
    for (int r : m_view)
        if (r >= 0 && moved[size_t(r)] < 0)
            return; // a row shown that is not in the order: left as it is
    for (int &r : m_order)
        r = moved[size_t(r)];
    for (int &r : m_view)
        if (r >= 0)
            r = moved[size_t(r)];
    m_store = std::move(kept);
    invalidateIndexes();
}

bool Dataset::reread(const RowStore &replaced, const std::function<void()> &change)
{
    // The rows shown before, by key where the rows have one.
    const int keyColumn = mainKeyColumn();
    auto keysOf = [&](const std::vector<int> &view, std::vector<qint64> *keys) {
        keys->clear();
        keys->reserve(view.size());
        for (int r : view) {
            qint64 k;
            if (keyColumn < 0 || r < 0 || !cellKey(m_store, m_store.cell(r, keyColumn), &k))
                return false;
            keys->push_back(k);
        }
        return true;
    };
    std::vector<qint64> oldKeys;
    bool keyed = keysOf(m_view, &oldKeys);
    const std::vector<int> oldView = m_view;
    const int oldCur = m_cur;
    const bool oldBof = m_bof;
    const bool oldEof = m_eof;
    change();
    rebuildView(false);
    // A read of the whole table moved the rows held into replaced; a read of
    // some rows added to them. Either way the rows shown before keep their
    // values.
    const RowStore &old = replaced.columns() > 0 || replaced.rows() > 0 ? replaced : m_store;

    std::vector<qint64> newKeys;
    keyed = keyed && keysOf(m_view, &newKeys);

    RowChanges changes;
    bool whole = false;
    if (keyed) {
        // Where each row shown before stands now, and where each row shown
        // now stood (-1: gone, new). Rows read in the order of their keys
        // are matched in one walk; others by a hash of the keys.
        std::vector<int> oldToNew(oldKeys.size(), -1);
        std::vector<int> newToOld(newKeys.size(), -1);
        const auto ascending = [](const std::vector<qint64> &keys) {
            return std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end();
        };
        if (ascending(oldKeys) && ascending(newKeys)) {
            for (size_t i = 0, j = 0; i < oldKeys.size() && j < newKeys.size();) {
                if (oldKeys[i] < newKeys[j]) {
                    ++i;
                } else if (newKeys[j] < oldKeys[i]) {
                    ++j;
                } else {
                    oldToNew[i] = int(j);
                    newToOld[j] = int(i);
                    ++i;
                    ++j;
                }
            }
        } else {
            QHash<qint64, int> newPos;
            newPos.reserve(qsizetype(newKeys.size()));
            for (size_t j = 0; j < newKeys.size(); ++j) {
                if (newPos.contains(newKeys[j]))
                    whole = true; // a key shown twice (rows of a query)
                else
                    newPos.insert(newKeys[j], int(j));
            }
            for (size_t i = 0; i < oldKeys.size(); ++i) {
                const auto it = newPos.constFind(oldKeys[i]);
                if (it == newPos.cend())
                    continue;
                // Still matched, so the current record keeps its key.
                oldToNew[i] = *it;
                if (newToOld[size_t(*it)] >= 0)
                    whole = true;
                else
                    newToOld[size_t(*it)] = int(i);
            }
        }
        for (size_t i = 0; i < oldKeys.size(); ++i)
            if (oldToNew[i] < 0)
                changes.removed.push_back(int(i));
        int lastOld = -1;
        for (size_t j = 0; j < newKeys.size() && !whole; ++j) {
            const int was = newToOld[j];
            if (was < 0) {
                changes.inserted.push_back(int(j));
                continue;
            }
            // Rows that stay keep their order, or the change is told whole.
            if (was < lastOld)
                whole = true;
            lastOld = was;
            if (!sameRow(old, oldView[size_t(was)], m_store, m_view[j]))
                changes.changed.push_back(int(j));
        }
        // The current record by its key; when it went, the first row after
        // it that stayed, else the last row.
        int pos = -1;
        for (int i = std::max(0, oldCur); i < int(oldKeys.size()) && pos < 0; ++i)
            pos = oldToNew[size_t(i)];
        m_cur = pos >= 0 ? pos : std::max(0, int(m_view.size()) - 1);
    } else {
        // Rows without keys: equal or changed as a whole.
        whole = oldView.size() != m_view.size();
        for (size_t i = 0; i < m_view.size() && !whole; ++i)
            whole = !sameRow(old, oldView[i], m_store, m_view[i]);
        m_cur = std::clamp(oldCur, 0, std::max(0, int(m_view.size()) - 1));
    }
    if (m_view.empty()) {
        m_bof = m_eof = true;
    } else {
        m_bof = oldBof && m_cur == 0;
        m_eof = oldEof && m_cur == int(m_view.size()) - 1;
    }

    if (whole) {
        notifyRowsRefreshed(nullptr);
        return true;
    }
    if (changes.removed.empty() && changes.inserted.empty() && changes.changed.empty()) {
        if (m_cur == oldCur)
            return false;
    }
    notifyRowsRefreshed(&changes);
    return true;
}

bool Dataset::looksUpIn(const Dataset *other) const
{
    return std::any_of(m_fields.begin(), m_fields.end(),
                       [other](const auto &f) { return f->isLookup() && f->lookupDataset() == other; });
}

void Dataset::lookupRowsChanged()
{
    if (!isActive())
        return;
    // A filter may test a looked-up name.
    if (m_filtered && m_filterExpr && m_state == DatasetState::Browse && !rowsHeld())
        rebuildView(true);
    notifyRowsRefreshed(nullptr);
}

} // namespace db
