/*
 * Presents a dataset to Qt views as a flat table and keeps the two in step. Link receives the
 * dataset's events and hands them to private methods, which compare the dataset with the cached
 * m_rows, m_current and m_newRow and emit the matching model signals. Cell values are not cached;
 * data() reads them from the dataset. The cached numbers must describe what the views have been
 * told, so they change only together with the begin, end and change signals.
 */
#include "controls/dataset_table_model.h"

#include <algorithm>

using namespace Qt::StringLiterals;

using db::DatasetState;

// The model owns its Link, so the plain back pointer stays valid for as long as the Link exists.
class DatasetTableModel::Link : public db::DataLink {
public:
    explicit Link(DatasetTableModel *model) : m_model(model) {}
    void activeChanged() override { m_model->resetAll(); }
    void dataSetChanged() override { m_model->syncRows(); }
    void dataSetScrolled() override { m_model->scrolled(); }
    void recordChanged(db::Field *) override { m_model->recordChanged(); }
    void stateChanged() override { m_model->stateChanged(); }
    void rowsRefreshed(const db::RowChanges *changes) override { m_model->rowsRefreshed(changes); }
    // Nothing is caught here, so an exception from the callback passes on to the dataset that
    // asked for the text.
    void updateData() override
    {
        if (m_model->onUpdateData)
            m_model->onUpdateData();
    }

private:
    DatasetTableModel *m_model;
};

DatasetTableModel::DatasetTableModel(QObject *parent)
    : QAbstractTableModel(parent), m_link(std::make_unique<Link>(this))
{
}

// Defined here because unique_ptr needs the complete Link type to delete it, and the header only
// declares that class.
DatasetTableModel::~DatasetTableModel() = default;

// Setting the same source again does nothing, so views keep their selection and scroll position.
void DatasetTableModel::setDataSource(db::DataSource *source)
{
    if (m_link->dataSource() == source)
        return;
    m_link->setDataSource(source);
    resetAll();
}

db::DataSource *DatasetTableModel::dataSource() const
{
    return m_link->dataSource();
}

// A closed dataset counts as none, so callers need only one null test.
db::Dataset *DatasetTableModel::dataset() const
{
    db::Dataset *ds = m_link->dataset();
    return ds && ds->isActive() ? ds : nullptr;
}

db::Field *DatasetTableModel::fieldAt(int column) const
{
    return column >= 0 && column < int(m_fields.size()) ? m_fields[size_t(column)] : nullptr;
}

// Compares pointers, not names; a hidden field or one from another dataset gives -1.
int DatasetTableModel::columnOf(const db::Field *field) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == field)
            return int(i);
    return -1;
}

db::Field *DatasetTableModel::lookupKeyField(int column) const
{
    const db::Field *f = fieldAt(column);
    db::Dataset *ds = dataset();
    if (!f || !ds || !f->isLookup())
        return nullptr;
    return ds->findField(f->keyFieldName());
}

// A lookup column is judged by its key field, since that is what gets written: with a writable key
// and a lookup dataset it can be modified, whatever its own read-only flag says.
bool DatasetTableModel::canModifyColumn(int column) const
{
    db::Dataset *ds = dataset();
    const db::Field *f = fieldAt(column);
    if (!ds || !f || !ds->canModify())
        return false;
    if (f->isLookup()) {
        const db::Field *key = lookupKeyField(column);
        return key && !key->isReadOnly() && f->lookupDataset();
    }
    return !f->isReadOnly();
}

// Goes by the cached m_current, not the dataset's position. The test for a negative row keeps -1
// from matching when there is no current record.
DatasetTableModel::Indicator DatasetTableModel::indicatorAt(int row) const
{
    db::Dataset *ds = dataset();
    if (!ds || row < 0 || row != m_current)
        return Indicator::None;
    switch (ds->state()) {
    case DatasetState::Edit: return Indicator::Edit;
    case DatasetState::Insert: return Indicator::Insert;
    default: return Indicator::Browse;
    }
}

int DatasetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DatasetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

// The row is checked against m_rows, the count the views know. Display and edit roles give the
// same formatted text.
QVariant DatasetTableModel::data(const QModelIndex &index, int role) const
{
    const db::Field *f = fieldAt(index.column());
    db::Dataset *ds = dataset();
    if (!f || !ds || index.row() < 0 || index.row() >= m_rows)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return f->format(ds->valueAt(index.row(), f));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment((f->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const db::Field *f = fieldAt(section);
        if (!f)
            return {};
        switch (role) {
        case Qt::DisplayRole: return f->displayLabel();
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default: return {};
        }
    }
    switch (role) {
    case IndicatorRole: return int(indicatorAt(section));
    // An empty string keeps row numbers out of the vertical header; the base class would supply
    // them.
    case Qt::DisplayRole: return QString();
    case Qt::AccessibleTextRole:
        switch (indicatorAt(section)) {
        case Indicator::Browse: return u"current record"_s;
        case Indicator::Edit: return u"record in edit"_s;
        case Indicator::Insert: return u"new record"_s;
        case Indicator::None: break;
        }
        return QString();
    default: return {};
    }
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every cell of an open dataset can show an editor; it is read only
    // where the value cannot be written (canModifyColumn()).
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (dataset() && fieldAt(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

// Gives a row only while the dataset is in Insert and its current record is the new one; otherwise
// -1.
int DatasetTableModel::newRowOfDataset() const
{
    db::Dataset *ds = dataset();
    if (!ds || ds->state() != DatasetState::Insert)
        return -1;
    const int cur = ds->recNo();
    return ds->isNewRecordAt(cur) ? cur : -1;
}

// The field pointers belong to the dataset, so they are collected anew whenever it opens, closes
// or is replaced. The signals follow endResetModel() so that listeners already see the new columns
// and rows.
void DatasetTableModel::resetAll()
{
    beginResetModel();
    m_fields.clear();
    db::Dataset *ds = dataset();
    if (ds) {
        for (const auto &f : ds->fields())
            if (f->isVisible())
                m_fields.push_back(f.get());
    }
    m_rows = ds ? ds->recordCount() : 0;
    m_current = ds ? ds->recNo() : -1;
    m_newRow = newRowOfDataset();
    endResetModel();
    emit columnsChanged();
    emit currentRowChanged(m_current);
}

// Works out from the old and new counts which rows to insert or remove, then repaints all cells,
// since any value may differ. The cached m_newRow and m_current must keep their old values until
// the row changes are done, because they tell where a row vanished.
void DatasetTableModel::syncRows()
{
    db::Dataset *ds = dataset();
    const int n = ds ? ds->recordCount() : 0;
    const int cur = ds ? ds->recNo() : -1;
    const int newRow = newRowOfDataset();
    const int oldCurrent = m_current;

    // With 5 rows and a new record at row 2, one row is inserted at 2. Growing from 5 to 8
    // otherwise appends rows 5 to 7.
    if (n > m_rows) {
        // One new record appears where the dataset put it; otherwise the
        // rows as a whole were replaced and grow at the end.
        const int at = (n == m_rows + 1 && newRow >= 0 && m_newRow < 0) ? newRow : m_rows;
        beginInsertRows({}, at, at + (n - m_rows) - 1);
        m_rows = n;
        endInsertRows();
    } else if (n < m_rows) {
        // By default the surplus goes from the end: shrinking from 8 to 5 removes rows 5 to 7.
        // When just one row is missing, its likely place is worked out below.
        int at = n;
        if (n == m_rows - 1) {
            if (m_newRow >= 0 && newRow < 0)
                at = m_newRow; // the new record was dropped
            else if (m_newRow < 0 && m_current >= 0)
                at = std::min(m_current, m_rows - 1); // the current record was deleted
        }
        beginRemoveRows({}, at, at + (m_rows - n) - 1);
        m_rows = n;
        endRemoveRows();
    }
    m_newRow = newRow;
    m_current = cur;
    if (m_rows > 0 && !m_fields.empty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_fields.size()) - 1));
    // The old row loses its mark and the new one gains it. If the row is the same, one signal is
    // enough to show a changed state.
    emitIndicator(oldCurrent);
    if (cur != oldCurrent)
        emitIndicator(cur);
    emit rowsChanged();
    emit currentRowChanged(m_current);
}

// The two headers are repainted only if the row number differs, but currentRowChanged() is emitted
// either way.
void DatasetTableModel::scrolled()
{
    db::Dataset *ds = dataset();
    const int cur = ds ? ds->recNo() : -1;
    if (cur != m_current) {
        const int old = m_current;
        m_current = cur;
        emitIndicator(old);
        emitIndicator(cur);
    }
    emit currentRowChanged(m_current);
}

void DatasetTableModel::recordChanged()
{
    if (m_current >= 0 && m_current < m_rows && !m_fields.empty())
        emit dataChanged(index(m_current, 0), index(m_current, int(m_fields.size()) - 1));
    emit currentRecordChanged();
}

// Entering or leaving edit or insert alters the current row's indicator, not the number of rows.
void DatasetTableModel::stateChanged()
{
    emitIndicator(m_current);
    emit editingChanged();
}

// Applies a refresh row by row from the lists in changes. Without a dataset or lists, or while an
// unposted new record is shown, it falls back to syncRows().
void DatasetTableModel::rowsRefreshed(const db::RowChanges *changes)
{
    db::Dataset *ds = dataset();
    if (!ds || !changes || m_newRow >= 0) {
        syncRows();
        return;
    }
    // Rows that went, then rows that came, each run of neighbours at once;
    // then the rows whose values changed. Nothing else is repainted, so the
    // grid keeps its scroll position and its current cell.
    auto runs = [](const std::vector<int> &positions, bool descending, auto apply) {
        std::vector<int> p = positions;
        if (descending)
            std::reverse(p.begin(), p.end());
        for (size_t i = 0; i < p.size();) {
            size_t j = i + 1;
            while (j < p.size() && p[j] == p[j - 1] + (descending ? -1 : 1))
                ++j;
            const int a = p[i], b = p[j - 1];
            apply(std::min(a, b), std::max(a, b));
            i = j;
        }
    };
    // Removing from the bottom up keeps the remaining positions valid: taking row 7 first does not
    // shift rows 2 and 3.
    runs(changes->removed, true, [this](int first, int last) {
        beginRemoveRows({}, first, last);
        m_rows -= last - first + 1;
        endRemoveRows();
    });
    // Inserting from the top down lets each position count the rows already inserted above it.
    runs(changes->inserted, false, [this](int first, int last) {
        beginInsertRows({}, first, last);
        m_rows += last - first + 1;
        endInsertRows();
    });
    // If the lists do not add up to the dataset's count, syncRows() makes up the difference, so
    // that views never ask for rows that are not there.
    if (m_rows != ds->recordCount()) {
        syncRows();
        return;
    }
    // Comes after the removals and insertions, so these positions refer to the new row numbering.
    if (!m_fields.empty())
        runs(changes->changed, false, [this](int first, int last) {
            emit dataChanged(index(first, 0), index(last, int(m_fields.size()) - 1));
        });
    const int oldCurrent = m_current;
    m_current = ds->recNo();
    if (m_current != oldCurrent) {
        emitIndicator(oldCurrent);
        emitIndicator(m_current);
    }
    emit rowsChanged();
    emit currentRowChanged(m_current);
}

// Skips -1 and rows that have since been removed, so callers may pass an old current row
// unchecked.
void DatasetTableModel::emitIndicator(int row)
{
    if (row >= 0 && row < m_rows)
        emit headerDataChanged(Qt::Vertical, row, row);
}
