// Master and detail: the link to the master, the rows a master record restricts to, and the rows shown.
#include "db/dataset.h"

#include "db/dataset_cells.h"
#include "db/filter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace db {

// ------------------------------------------------------------- MasterLink

class Dataset::MasterLink : public DataLink {
public:
    explicit MasterLink(Dataset *detail) : m_detail(detail) {}
    void activeChanged() override { m_detail->masterChanged(false); }
    void dataSetChanged() override { m_detail->masterChanged(true); }
    void dataSetScrolled() override { m_detail->masterChanged(true); }
    // Edit and cancel of the master are settled by the master itself; a
    // new master record empties the detail.
    void stateChanged() override { m_detail->masterChanged(false); }
    // Rows others changed: the detail follows only when the master's
    // current record went; a pending detail row is not settled otherwise.
    void rowsRefreshed(const RowChanges *) override { m_detail->masterChanged(false); }
    void checkBrowseMode() override
    {
        if (m_detail->isActive())
            m_detail->checkBrowseMode();
    }

private:
    Dataset *m_detail;
};

// Made and destroyed where the master link is complete.
Dataset::Dataset(QString name, Connection *connection) : m_name(std::move(name)), m_connection(connection)
{
    if (m_connection)
        m_connection->addDataset(this);
}

Dataset::~Dataset()
{
    if (m_connection)
        m_connection->removeDataset(this);
    for (Dataset *d : m_details)
        d->m_masterDataset = nullptr;
    if (m_masterDataset) {
        auto &v = m_masterDataset->m_details;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    m_masterLink.reset();
    const auto sources = m_sources;
    for (DataSource *s : sources)
        s->setDataset(nullptr);
}

// ------------------------------------------------------------------ views

bool Dataset::hasStoredMasterRow() const
{
    Dataset *m = m_masterDataset;
    if (!m || !m->isActive() || m->isEmpty() || m->state() == DatasetState::Insert)
        return false;
    const Field *mf = m->findField(m_masterFieldName);
    qint64 k;
    return mf && variantKey(m->currentValue(mf), &k);
}

std::vector<int> Dataset::restrictedRows() const
{
    Dataset *m = m_masterDataset;
    if (!m || !m->isActive())
        return m_order;
    if (!hasStoredMasterRow())
        return {};
    qint64 k = 0;
    variantKey(m->currentValue(m->findField(m_masterFieldName)), &k);
    const auto &ranges = detailRanges();
    const auto it = ranges.constFind(k);
    if (it == ranges.cend())
        return {};
    const auto first = m_order.begin() + it->first;
    return std::vector<int>(first, first + it->second);
}

bool Dataset::rowPasses(int row) const
{
    if (!m_filterExpr)
        return true;
    return m_filterExpr->matches([this, row](const Field *f) { return rowValue(row, f); });
}

void Dataset::rebuildView(bool keepCurrent)
{
    m_applied = currentRestriction();
    std::vector<int> rows = restrictedRows();
    if (m_filtered && m_filterExpr) {
        std::vector<int> passing;
        for (int r : rows)
            if (rowPasses(r))
                passing.push_back(r);
        rows = std::move(passing);
    }
    applyView(std::move(rows), keepCurrent);
}

void Dataset::applyView(std::vector<int> rows, bool keepCurrent)
{
    const int oldRow = (keepCurrent && !m_view.empty() && m_cur < int(m_view.size())) ? m_view[size_t(m_cur)] : -1;
    const int oldCur = m_cur;
    m_view = std::move(rows);
    if (keepCurrent) {
        const int pos = oldRow >= 0 ? findInView(oldRow) : -1;
        m_cur = pos >= 0 ? pos : std::clamp(oldCur, 0, std::max(0, int(m_view.size()) - 1));
        m_bof = m_eof = m_view.empty();
    } else {
        m_cur = 0;
        m_bof = true;
        m_eof = m_view.empty();
    }
}

int Dataset::findInView(int row) const
{
    for (size_t i = 0; i < m_view.size(); ++i)
        if (m_view[i] == row)
            return int(i);
    return -1;
}

Dataset::Restriction Dataset::currentRestriction() const
{
    Restriction r;
    Dataset *m = m_masterDataset;
    r.restricted = m && m->isActive();
    r.empty = r.restricted && !hasStoredMasterRow();
    if (r.restricted && !r.empty)
        variantKey(m->currentValue(m->findField(m_masterFieldName)), &r.key);
    return r;
}

void Dataset::masterChanged(bool settle)
{
    if (!isActive())
        return;
    if (settle && (m_state == DatasetState::Edit || m_state == DatasetState::Insert))
        checkBrowseMode();
    if (currentRestriction() == m_applied)
        return;
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
        // The master moved off the record this one belongs to without
        // settling it first (the master holds its rows while a detail record
        // is in edit or insert, so only its closing does this): it is
        // stored. When it cannot be, it stays in edit or insert with the
        // rows it was typed among, for the user to post again or cancel;
        // the rows shown follow the master then (applyMasterRestriction()).
        try {
            checkBrowseMode();
        } catch (const DbError &) {
            return;
        }
    }
    rebuildView(false);
    notifyDataSetChanged();
}

void Dataset::applyMasterRestriction()
{
    if (m_masterDataset && currentRestriction() != m_applied)
        rebuildView(false);
}

bool Dataset::rowsHeld() const
{
    if (m_holds > 0)
        return true;
    return std::any_of(m_details.begin(), m_details.end(), [](const Dataset *d) {
        return d->isActive() && (d->m_state != DatasetState::Browse || d->rowsHeld());
    });
}

Dataset::RowsHold::RowsHold(Dataset &dataset) : m_dataset(dataset)
{
    ++m_dataset.m_holds;
}

Dataset::RowsHold::~RowsHold()
{
    --m_dataset.m_holds;
    m_dataset.rowsReleased();
}

void Dataset::rowsReleased()
{
    if (isActive() && m_state == DatasetState::Browse && !rowsHeld())
        leftEditing();
    // A detail's hold held its master too.
    if (m_masterDataset)
        m_masterDataset->rowsReleased();
}

QString Dataset::detailRowFailure(const QString &storeMessage)
{
    // A detail row refused: is its master record still stored?
    Dataset *master = m_masterDataset;
    const Field *detailField = findField(m_detailFieldName);
    const Field *masterField = master ? master->findField(m_masterFieldName) : nullptr;
    const QString masterTable = master ? master->updateTable() : QString();
    qint64 key = 0;
    if (!masterField || !detailField || masterField->isLookup() || masterTable.isEmpty()
        || !variantKey(m_buffer[size_t(detailField->index())], &key))
        return storeMessage;
    try {
        auto stmt = store().prepare(u"SELECT 1 FROM %1 WHERE %2 = ?"_s.arg(
            quoteIdentifier(masterTable), quoteIdentifier(columnOf(masterField))));
        stmt->bind(0, QVariant::fromValue(key));
        stmt->execute();
        if (stmt->next())
            return storeMessage;
    } catch (const DbError &) {
        return storeMessage; // the store cannot tell: its own text stands
    }
    return u"Запись, к которой относится эта строка, удалена другим пользователем: строку сохранить нельзя. "
           u"Её можно отменить"_s;
}

void Dataset::setMaster(DataSource *masterSource, const QString &masterField, const QString &detailField)
{
    if (m_masterDataset) {
        auto &v = m_masterDataset->m_details;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    m_masterLink.reset();
    m_masterDataset = masterSource ? masterSource->dataset() : nullptr;
    m_masterFieldName = masterField;
    m_detailFieldName = detailField;
    if (masterSource) {
        m_masterLink = std::make_unique<MasterLink>(this);
        m_masterLink->setDataSource(masterSource);
        if (m_masterDataset)
            m_masterDataset->m_details.push_back(this);
    }
}

DataSource *Dataset::masterSource() const
{
    return m_masterLink ? m_masterLink->dataSource() : nullptr;
}

void Dataset::masterRowDeleted(qint64 key)
{
    // The store deletes a master's detail rows with it; drop them here too.
    const auto &ranges = detailRanges();
    const auto it = ranges.constFind(key);
    if (it == ranges.cend())
        return;
    const auto first = m_order.begin() + it->first;
    m_order.erase(first, first + it->second);
    m_detailRangesValid = false;
    invalidateIndexes();
}

void Dataset::insertIntoOrder(int row, int viewPos)
{
    if (m_detailColumn >= 0) {
        // Keep the detail order by master key.
        qint64 k = 0;
        const bool keyed = cellKey(m_store, m_store.cell(row, m_detailColumn), &k);
        auto pos = m_order.end();
        if (keyed) {
            pos = std::find_if(m_order.begin(), m_order.end(), [&](int r) {
                qint64 rk;
                return cellKey(m_store, m_store.cell(r, m_detailColumn), &rk) && rk > k;
            });
        } else {
            pos = m_order.begin();
        }
        m_order.insert(pos, row);
        m_detailRangesValid = false;
        return;
    }
    // A table keeps the new row where it was inserted until it is read again.
    int next = -1;
    for (size_t i = size_t(viewPos) + 1; i < m_view.size(); ++i)
        if (m_view[i] >= 0) {
            next = m_view[i];
            break;
        }
    auto pos = next < 0 ? m_order.end() : std::find(m_order.begin(), m_order.end(), next);
    m_order.insert(pos, row);
}

} // namespace db
