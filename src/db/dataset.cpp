#include "db/dataset.h"

#include "db/filter.h"

#include <QRegularExpression>

#include <algorithm>

namespace db {

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

namespace {

enum class TypeClass { Unknown, Integer, Float, Text, Date, Flag };

TypeClass classOf(FieldType t)
{
    switch (t) {
    case FieldType::AutoInc:
    case FieldType::Integer: return TypeClass::Integer;
    case FieldType::Float: return TypeClass::Float;
    case FieldType::Text: return TypeClass::Text;
    case FieldType::DateTime: return TypeClass::Date;
    case FieldType::Boolean: return TypeClass::Flag;
    }
    return TypeClass::Unknown;
}

QVariant rawValue(const RowStore &store, const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Null: return {};
    case Cell::Int: return QVariant::fromValue<qint64>(cell.i);
    case Cell::Real: return QVariant(cell.d);
    case Cell::Text: return QVariant(store.text(cell));
    }
    return {};
}

bool cellKey(const RowStore &store, const Cell &cell, qint64 *key)
{
    switch (cell.kind) {
    case Cell::Int: *key = cell.i; return true;
    case Cell::Real:
        if (cell.d != double(qint64(cell.d)))
            return false;
        *key = qint64(cell.d);
        return true;
    case Cell::Text: {
        bool ok = false;
        *key = store.text(cell).trimmed().toLongLong(&ok);
        return ok;
    }
    case Cell::Null: break;
    }
    return false;
}

bool variantKey(const QVariant &v, qint64 *key)
{
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d != double(qint64(d)))
            return false;
        *key = qint64(d);
        return true;
    }
    *key = v.toLongLong(&ok);
    return ok;
}

Cell cellFor(const QVariant &value, RowStore &store, int row, int column)
{
    Cell cell{};
    if (!value.isValid() || value.isNull())
        return cell;
    switch (value.typeId()) {
    case QMetaType::Bool:
        cell.kind = Cell::Int;
        cell.i = value.toBool() ? 1 : 0;
        return cell;
    case QMetaType::Double:
        cell.kind = Cell::Real;
        cell.d = value.toDouble();
        return cell;
    case QMetaType::LongLong:
    case QMetaType::Int:
        cell.kind = Cell::Int;
        cell.i = value.toLongLong();
        return cell;
    case QMetaType::QDateTime:
        store.setText(row, column, storedDateTimeText(value.toDateTime()));
        return store.cell(row, column);
    default:
        store.setText(row, column, value.toString());
        return store.cell(row, column);
    }
}

// Runs a step that talks to the store; its failure is reported under the
// dataset's name.
template <class F>
void storeStep(const Dataset &dataset, F step)
{
    try {
        step();
    } catch (const DbError &e) {
        dataset.error(e.message());
    }
}

} // namespace

// ---------------------------------------------------------------- DataLink

DataLink::~DataLink()
{
    setDataSource(nullptr);
}

void DataLink::setDataSource(DataSource *source)
{
    if (m_source == source)
        return;
    if (m_source) {
        auto &v = m_source->m_links;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    m_source = source;
    if (m_source)
        m_source->m_links.push_back(this);
}

Dataset *DataLink::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

bool DataLink::active() const
{
    Dataset *ds = dataset();
    return ds && ds->isActive();
}

// -------------------------------------------------------------- DataSource

DataSource::DataSource(QString name, Dataset *dataset) : m_name(std::move(name))
{
    setDataset(dataset);
}

DataSource::~DataSource()
{
    setDataset(nullptr);
    const auto links = m_links;
    for (DataLink *l : links)
        l->setDataSource(nullptr);
}

void DataSource::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    if (m_dataset) {
        auto &v = m_dataset->m_sources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    m_dataset = dataset;
    if (m_dataset)
        m_dataset->m_sources.push_back(this);
    const auto links = m_links;
    for (DataLink *l : links)
        l->activeChanged();
}

DatasetState DataSource::state() const
{
    return m_dataset ? m_dataset->state() : DatasetState::Inactive;
}

bool DataSource::edit()
{
    if (!m_dataset || !m_dataset->isActive())
        return false;
    if (m_autoEdit && m_dataset->state() == DatasetState::Browse)
        m_dataset->edit();
    return m_dataset->state() == DatasetState::Edit || m_dataset->state() == DatasetState::Insert;
}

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
    void checkBrowseMode() override
    {
        if (m_detail->isActive())
            m_detail->checkBrowseMode();
    }

private:
    Dataset *m_detail;
};

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(QString name, Connection *connection) : m_name(std::move(name)), m_connection(connection)
{
}

Dataset::~Dataset()
{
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

void Dataset::error(const QString &message) const
{
    throw DbError(m_name + QStringLiteral(": ") + message);
}

void Dataset::checkActive() const
{
    if (!isActive())
        error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

Field *Dataset::addField(const QString &name, FieldType type, int size)
{
    m_declaredFields = true;
    auto f = std::make_unique<Field>(this, name, type, size, FieldKind::Data);
    f->m_index = int(m_fields.size());
    m_fields.push_back(std::move(f));
    return m_fields.back().get();
}

Field *Dataset::addLookupField(const QString &name, int size, const QString &keyField, Dataset *lookupDataset,
                               const QString &lookupKey, const QString &lookupResult)
{
    auto f = std::make_unique<Field>(this, name, FieldType::Text, size, FieldKind::Lookup);
    f->m_index = int(m_fields.size());
    f->setLookup(keyField, lookupDataset, lookupKey, lookupResult);
    m_fields.push_back(std::move(f));
    return m_fields.back().get();
}

Field *Dataset::findField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->name() == name)
            return f.get();
    for (const auto &f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field *Dataset::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        error(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

// ------------------------------------------------------------ open, close

void Dataset::open()
{
    if (isActive())
        return;
    m_connection->open();
    readRows();
    try {
        m_filterExpr = m_filtered ? parseFilter(m_filterText) : nullptr;
    } catch (const DbError &) {
        m_store.reset(0);
        m_order.clear();
        throw;
    }
    m_state = DatasetState::Browse;
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    rebuildView(false);
    notifyActive();
}

void Dataset::close()
{
    if (!isActive())
        return;
    m_state = DatasetState::Inactive;
    m_store.reset(0);
    m_order.clear();
    m_view.clear();
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    m_cur = 0;
    m_bof = m_eof = true;
    m_detailRanges.clear();
    m_detailRangesValid = false;
    m_applied = Restriction{};
    invalidateIndexes();
    notifyActive();
}

Store &Dataset::store() const
{
    Store *s = m_connection->store();
    if (!s || !s->isOpen())
        error(QStringLiteral("Connection is not open."));
    return *s;
}

void Dataset::bindFields(const Statement &stmt)
{
    const int n = stmt.columnCount();
    std::vector<ColumnInfo> info;
    info.reserve(size_t(n));
    for (int c = 0; c < n; ++c)
        info.push_back(stmt.column(c));
    // The key column "Код" of each table the columns come from: rows are
    // written back to their tables by these keys.
    m_tableKeys.clear();
    for (int c = 0; c < n; ++c) {
        const ColumnInfo &ci = info[size_t(c)];
        if (!ci.originTable.isEmpty() && ci.originColumn == QStringLiteral("Код") && !m_tableKeys.contains(ci.originTable))
            m_tableKeys.insert(ci.originTable, c);
    }

    if (!m_declaredFields && m_fields.empty()) {
        // All columns: fields follow the table, in its order.
        for (int c = 0; c < n; ++c) {
            const ColumnInfo &ci = info[size_t(c)];
            auto f = std::make_unique<Field>(this, ci.name, ci.type, ci.type == FieldType::Text ? ci.size : 0,
                                             FieldKind::Data);
            f->m_index = int(m_fields.size());
            m_fields.push_back(std::move(f));
        }
    }

    for (const auto &fp : m_fields) {
        Field *f = fp.get();
        if (f->isLookup())
            continue;
        int found = -1;
        if (f->name().contains(u'.')) {
            const QString t = f->name().section(u'.', 0, 0);
            const QString col = f->name().section(u'.', 1);
            for (int c = 0; c < n && found < 0; ++c)
                if (info[size_t(c)].originTable == t && info[size_t(c)].originColumn == col)
                    found = c;
        }
        for (int c = 0; c < n && found < 0; ++c)
            if (info[size_t(c)].name == f->name())
                found = c;
        if (found < 0)
            error(QStringLiteral("Field '%1' not found").arg(f->displayName()));
        const ColumnInfo &ci = info[size_t(found)];
        if (ci.typeKnown && classOf(ci.type) != classOf(f->dataType()))
            error(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                      .arg(f->displayName(), fieldTypeName(f->dataType()),
                           fieldTypeName(ci.type == FieldType::AutoInc ? FieldType::Integer : ci.type)));
        f->column = found;
        f->originTable = ci.originTable;
        f->originColumn = ci.originColumn;
    }
}

void Dataset::readRows()
{
    Store &st = store();
    // The store's own failures are reported under the dataset's name.
    std::unique_ptr<Statement> stmt;
    try {
        stmt = st.prepare(selectSql());
    } catch (const DbError &e) {
        error(e.message());
    }
    const QVariantList params = selectParams();
    if (stmt->parameterCount() != params.size())
        error(QStringLiteral("Parameter count does not match the query: %1 expected, %2 given")
                  .arg(stmt->parameterCount())
                  .arg(params.size()));
    RowStore rows;
    bool more = false;
    try {
        for (int i = 0; i < params.size(); ++i)
            stmt->bind(i, params[i]);
        stmt->execute();
        rows.reset(stmt->columnCount());
        more = stmt->next();
    } catch (const DbError &e) {
        error(e.message());
    }
    // Fields are checked against the first row's columns (an expression
    // column has no declared type; its first value tells the class).
    bindFields(*stmt);
    try {
        while (more) {
            stmt->appendRow(rows);
            more = stmt->next();
        }
    } catch (const DbError &e) {
        error(e.message());
    }

    m_store = std::move(rows);
    const int count = m_store.rows();
    m_order.resize(size_t(count));
    for (int r = 0; r < count; ++r)
        m_order[size_t(r)] = r;
    invalidateIndexes();

    m_detailRanges.clear();
    m_detailRangesValid = false;
    m_detailColumn = -1;
    if (m_masterDataset) {
        Field *df = findField(m_detailFieldName);
        if (!df || df->column < 0)
            error(QStringLiteral("Field '%1' not found").arg(m_detailFieldName));
        m_detailColumn = df->column;
        // Detail rows in order of their master key, rows without one first.
        std::vector<std::pair<qint64, int>> keyed;
        keyed.reserve(size_t(count));
        std::vector<int> unkeyed;
        for (int r = 0; r < count; ++r) {
            qint64 k;
            if (cellKey(m_store, m_store.cell(r, m_detailColumn), &k))
                keyed.emplace_back(k, r);
            else
                unkeyed.push_back(r);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        m_order = std::move(unkeyed);
        m_order.reserve(size_t(count));
        for (const auto &kr : keyed)
            m_order.push_back(kr.second);
    }
}

const QHash<qint64, std::pair<int, int>> &Dataset::detailRanges() const
{
    if (m_detailRangesValid)
        return m_detailRanges;
    m_detailRanges.clear();
    m_detailRanges.reserve(qsizetype(m_order.size()));
    bool open = false;
    qint64 runKey = 0;
    int runStart = 0;
    for (int i = 0; i < int(m_order.size()); ++i) {
        qint64 k;
        if (!cellKey(m_store, m_store.cell(m_order[size_t(i)], m_detailColumn), &k))
            continue;
        if (open && k == runKey)
            continue;
        if (open)
            m_detailRanges.insert(runKey, {runStart, i - runStart});
        open = true;
        runKey = k;
        runStart = i;
    }
    if (open)
        m_detailRanges.insert(runKey, {runStart, int(m_order.size()) - runStart});
    m_detailRangesValid = true;
    return m_detailRanges;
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
        // The rows shown are about to change under a pending record: store
        // it, or drop it when it cannot be stored, but never leave it behind.
        try {
            checkBrowseMode();
        } catch (const DbError &) {
            cancel();
        }
    }
    rebuildView(false);
    notifyDataSetChanged();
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

void Dataset::last()
{
    checkActive();
    checkBrowseMode();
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
    m_cur = std::clamp(recNo, 0, int(m_view.size()) - 1);
    m_bof = m_eof = false;
    notifyScrolled();
}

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

// ----------------------------------------------------------------- values

QVariant Dataset::storedValue(int row, const Field *field) const
{
    if (row < 0 || field->column < 0)
        return {};
    return field->normalize(rawValue(m_store, m_store.cell(row, field->column)));
}

QVariant Dataset::lookupValue(int row, const Field *field) const
{
    Dataset *ld = field->lookupDataset();
    const Field *kf = findField(field->keyFieldName());
    if (!ld || !kf || !ld->isActive())
        return {};
    const QVariant key = (row == -2) ? currentValue(kf) : rowValue(row, kf);
    QVariant result = ld->lookup(field->lookupKeyFieldName(), key, field->lookupResultFieldName());
    if (!result.isValid())
        return {};
    const Field *rf = ld->findField(field->lookupResultFieldName());
    return field->normalize(rf ? rf->format(result) : result.toString());
}

QVariant Dataset::rowValue(int row, const Field *field) const
{
    if (field->isLookup())
        return lookupValue(row, field);
    return storedValue(row, field);
}

QVariant Dataset::currentValue(const Field *field) const
{
    if (!isActive() || m_view.empty())
        return {};
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
        if (field->isLookup())
            return lookupValue(-2, field);
        return m_buffer[size_t(field->index())];
    }
    return rowValue(m_view[size_t(m_cur)], field);
}

QVariant Dataset::valueAt(int recNo, const Field *field) const
{
    if (!isActive() || recNo < 0 || recNo >= int(m_view.size()))
        return {};
    if (recNo == m_cur && (m_state == DatasetState::Edit || m_state == DatasetState::Insert))
        return currentValue(field);
    const int row = m_view[size_t(recNo)];
    return row < 0 ? QVariant() : rowValue(row, field);
}

bool Dataset::isNewRecordAt(int recNo) const
{
    return recNo >= 0 && recNo < int(m_view.size()) && m_view[size_t(recNo)] < 0;
}

void Dataset::setFieldValue(Field *field, const QVariant &value)
{
    checkActive();
    if (field->isLookup() || field->isReadOnly())
        error(QStringLiteral("Field '%1' cannot be modified").arg(field->displayName()));
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        error(QStringLiteral("Dataset not in edit or insert mode"));
    m_buffer[size_t(field->index())] = field->normalize(value);
    m_changed[size_t(field->index())] = 1;
    m_modified = true;
    notifyRecordChanged(field);
    for (const auto &f : m_fields)
        if (f->isLookup() && f->keyFieldName() == field->name())
            notifyRecordChanged(f.get());
}

// ---------------------------------------------------------------- editing

void Dataset::setState(DatasetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notifyState();
}

void Dataset::beginEdit()
{
    const int row = m_view[size_t(m_cur)];
    m_buffer.assign(m_fields.size(), QVariant());
    m_changed.assign(m_fields.size(), 0);
    for (const auto &f : m_fields)
        if (!f->isLookup())
            m_buffer[size_t(f->index())] = storedValue(row, f.get());
    m_modified = false;
    setState(DatasetState::Edit);
}

void Dataset::edit()
{
    checkActive();
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        return;
    if (!canModify())
        error(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_view.empty()) {
        insert();
        return;
    }
    beginEdit();
}

void Dataset::insert()
{
    insertRecord(false);
}

void Dataset::append()
{
    insertRecord(true);
}

void Dataset::insertRecord(bool atEnd)
{
    checkActive();
    if (!canModify())
        error(QStringLiteral("Cannot modify a read-only dataset"));
    checkBrowseMode();
    if (m_masterDataset && !hasStoredMasterRow())
        error(QStringLiteral("Cannot add a record before its master record is stored; post the master record first"));
    m_beforeInsertCur = m_cur;
    const int pos = (atEnd || m_view.empty()) ? int(m_view.size()) : m_cur;
    m_view.insert(m_view.begin() + pos, -1);
    m_cur = pos;
    m_insertPos = pos;
    m_buffer.assign(m_fields.size(), QVariant());
    m_changed.assign(m_fields.size(), 0);
    if (m_masterDataset) {
        // The new row belongs to the master's current record.
        Field *df = findField(m_detailFieldName);
        const Field *mf = m_masterDataset->findField(m_masterFieldName);
        if (df && mf) {
            m_buffer[size_t(df->index())] = df->normalize(m_masterDataset->currentValue(mf));
            m_changed[size_t(df->index())] = 1;
        }
    }
    m_modified = false;
    // Insert leaves the flags as they were; append is never at the beginning.
    if (atEnd)
        m_bof = false;
    m_state = DatasetState::Insert;
    notifyDataSetChanged();
    notifyState();
}

void Dataset::updateRecord()
{
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        notifyUpdateData();
}

void Dataset::checkBrowseMode()
{
    if (!isActive())
        return;
    notifyCheckBrowseMode();
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
        updateRecord();
        if (m_modified)
            post();
        else
            cancel();
    }
}

void Dataset::post()
{
    checkActive();
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        error(QStringLiteral("Dataset not in edit or insert mode"));
    updateRecord();
    // Details settle their own rows before the master writes.
    notifyCheckBrowseMode();
    if (m_state == DatasetState::Insert)
        writeInsert();
    else
        writeUpdate();
    m_modified = false;
    m_buffer.clear();
    m_changed.clear();
    m_bof = m_eof = false;
    m_state = DatasetState::Browse;
    notifyState();
    notifyDataSetChanged();
}

void Dataset::cancel()
{
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    // Details settle their own rows before the master's record goes back.
    notifyCheckBrowseMode();
    if (m_state == DatasetState::Insert) {
        m_insertPos = findInView(-1);
        if (m_insertPos >= 0)
            m_view.erase(m_view.begin() + m_insertPos);
        m_cur = std::clamp(m_beforeInsertCur, 0, std::max(0, int(m_view.size()) - 1));
        m_insertPos = -1;
    }
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    m_bof = m_eof = m_view.empty();
    m_state = DatasetState::Browse;
    notifyState();
    notifyDataSetChanged();
}

void Dataset::remove()
{
    checkActive();
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (m_view.empty())
        error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!canModify())
        error(QStringLiteral("Cannot modify a read-only dataset"));
    notifyCheckBrowseMode();
    const int row = m_view[size_t(m_cur)];
    writeDelete(row);
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    m_view.erase(m_view.begin() + m_cur);
    if (m_cur >= int(m_view.size()))
        m_cur = std::max(0, int(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    m_state = DatasetState::Browse;
    notifyState();
    notifyDataSetChanged();
}

void Dataset::refresh()
{
    checkActive();
    checkBrowseMode();
    qint64 key = 0;
    bool haveKey = false;
    const int keyColumn = mainKeyColumn();
    if (!m_view.empty() && keyColumn >= 0 && m_view[size_t(m_cur)] >= 0)
        haveKey = cellKey(m_store, m_store.cell(m_view[size_t(m_cur)], keyColumn), &key);
    const int oldCur = m_cur;
    readRows();
    rebuildView(false);
    int pos = -1;
    if (haveKey) {
        for (size_t i = 0; i < m_view.size() && pos < 0; ++i) {
            qint64 k;
            if (cellKey(m_store, m_store.cell(m_view[i], keyColumn), &k) && k == key)
                pos = int(i);
        }
    }
    if (!m_view.empty()) {
        m_cur = pos >= 0 ? pos : std::clamp(oldCur, 0, int(m_view.size()) - 1);
        m_bof = m_eof = false;
    }
    notifyDataSetChanged();
}

// --------------------------------------------------------------- writing

int Dataset::keyColumnOf(const QString &table) const
{
    return m_tableKeys.value(table, -1);
}

int Dataset::mainKeyColumn() const
{
    const QString table = updateTable();
    return table.isEmpty() ? -1 : keyColumnOf(table);
}

bool Dataset::canModify() const
{
    return isActive() && mainKeyColumn() >= 0;
}

QString Dataset::columnOf(const Field *f)
{
    return f->originColumn.isEmpty() ? f->name() : f->originColumn;
}

void Dataset::writeInsert()
{
    const QString table = updateTable();
    if (table.isEmpty() || keyColumnOf(table) < 0)
        error(QStringLiteral("Cannot modify a read-only dataset"));
    QStringList columns;
    QVariantList values;
    for (const auto &f : m_fields) {
        if (f->isLookup() || f->dataType() == FieldType::AutoInc || !m_changed[size_t(f->index())])
            continue;
        if (!f->originTable.isEmpty() && f->originTable != table)
            error(QStringLiteral("Field '%1' belongs to the table %2; a new record is added to %3 only")
                      .arg(f->displayName(), f->originTable, table));
        columns << quoteIdentifier(columnOf(f.get()));
        values << m_buffer[size_t(f->index())];
    }
    QString sql;
    if (columns.isEmpty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(table));
    } else {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoteIdentifier(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    m_insertPos = findInView(-1);
    if (m_insertPos < 0)
        error(QStringLiteral("The new record is no longer shown; it was not stored"));
    // The key the new row is read back by: the one written (a table whose
    // key is typed in), or the automatic one the store gives.
    const int keyColumn = keyColumnOf(table);
    QVariant writtenKey;
    for (const auto &f : m_fields)
        if (!f->isLookup() && f->column == keyColumn && f->dataType() != FieldType::AutoInc
            && m_changed[size_t(f->index())])
            writtenKey = m_buffer[size_t(f->index())];
    // The insert and the reading back stand or fall together.
    Store &st = store();
    const QString savepoint = QStringLiteral("vypusknik_insert");
    storeStep(*this, [&] { st.savepoint(savepoint); });
    QVariant key;
    int row = -1;
    try {
        st.exec(sql, values);
        key = writtenKey.isNull() ? QVariant::fromValue<qint64>(st.lastInsertedKey()) : writtenKey;
        if (isTableDataset()) {
            // Read the row back: the store gives the key and any defaults.
            auto stmt = st.prepare(selectSql() + QStringLiteral(" WHERE %1 = ?").arg(quoteIdentifier(QStringLiteral("Код"))));
            stmt->bind(0, key);
            stmt->execute();
            if (!stmt->next())
                throw DbError(QString::fromLatin1(kRowNotFoundText));
            row = stmt->appendRow(m_store);
        }
        st.release(savepoint);
    } catch (const DbError &e) {
        try {
            st.rollbackTo(savepoint);
            st.release(savepoint);
        } catch (const DbError &) {
        }
        error(e.message());
    }

    if (row < 0) {
        // A query row: what was written, and the key the store gave.
        row = m_store.appendNull();
        for (const auto &f : m_fields)
            if (!f->isLookup() && f->column >= 0 && m_changed[size_t(f->index())])
                m_store.set(row, f->column, cellFor(m_buffer[size_t(f->index())], m_store, row, f->column));
        if (writtenKey.isNull()) {
            Cell cell{};
            cell.kind = Cell::Int;
            cell.i = key.toLongLong();
            m_store.set(row, keyColumn, cell);
        }
    }
    m_view[size_t(m_insertPos)] = row;
    insertIntoOrder(row, m_insertPos);
    m_insertPos = -1;
    invalidateIndexes();
}

void Dataset::writeUpdate()
{
    const int row = m_view[size_t(m_cur)];
    // The changed columns, by the table each comes from.
    std::vector<QString> tables;
    QHash<QString, std::vector<const Field *>> changedBy;
    for (const auto &f : m_fields) {
        if (f->isLookup() || f->column < 0 || !m_changed[size_t(f->index())])
            continue;
        const QString t = f->originTable.isEmpty() ? updateTable() : f->originTable;
        if (t.isEmpty() || keyColumnOf(t) < 0)
            error(QStringLiteral("Field '%1' cannot be modified").arg(f->displayName()));
        if (!changedBy.contains(t))
            tables.push_back(t);
        changedBy[t].push_back(f.get());
    }
    if (tables.empty())
        return;

    // All tables or none: one savepoint around the statements.
    Store &st = store();
    const QString savepoint = QStringLiteral("vypusknik_post");
    const bool several = tables.size() > 1;
    if (several)
        storeStep(*this, [&] { st.savepoint(savepoint); });
    try {
        for (const QString &t : tables) {
            const auto &changed = changedBy[t];
            const int keyColumn = keyColumnOf(t);
            // Optimistic locking: the row, found by its key, must still hold
            // the values that were read in the columns being changed.
            QStringList sets;
            for (const Field *f : changed)
                sets << quoteIdentifier(columnOf(f)) + QStringLiteral(" = ?");
            QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 IS NOT DISTINCT FROM ?")
                              .arg(quoteIdentifier(t), sets.join(QStringLiteral(", ")),
                                   quoteIdentifier(QStringLiteral("Код")));
            for (const Field *f : changed)
                sql += QStringLiteral(" AND %1 IS NOT DISTINCT FROM ?").arg(quoteIdentifier(columnOf(f)));
            qint64 changedRows = 0;
            storeStep(*this, [&] {
                auto stmt = st.prepare(sql);
                int i = 0;
                for (const Field *f : changed)
                    stmt->bind(i++, m_buffer[size_t(f->index())]);
                stmt->bind(i++, m_store, m_store.cell(row, keyColumn));
                for (const Field *f : changed)
                    stmt->bind(i++, m_store, m_store.cell(row, f->column));
                stmt->execute();
                changedRows = stmt->changedRows();
            });
            if (changedRows != 1)
                error(QString::fromLatin1(kRowNotFoundText));
        }
        if (several)
            storeStep(*this, [&] { st.release(savepoint); });
    } catch (...) {
        if (several) {
            try {
                st.rollbackTo(savepoint);
                st.release(savepoint);
            } catch (const DbError &) {
            }
        }
        throw;
    }

    const bool keyMoves = m_detailColumn >= 0
        && std::any_of(m_fields.begin(), m_fields.end(), [&](const auto &f) {
               return !f->isLookup() && f->column == m_detailColumn && m_changed[size_t(f->index())];
           });
    for (const QString &t : tables) {
        const int keyColumn = keyColumnOf(t);
        qint64 key = 0;
        const bool keyed = cellKey(m_store, m_store.cell(row, keyColumn), &key);
        for (const Field *f : changedBy[t])
            m_store.set(row, f->column, cellFor(m_buffer[size_t(f->index())], m_store, row, f->column));
        // Other rows of this result that show the same stored row (a
        // graduate listed once per practice result) show the new values too.
        if (keyed && !isTableDataset()) {
            for (int r : m_order) {
                qint64 k;
                if (r == row || !cellKey(m_store, m_store.cell(r, keyColumn), &k) || k != key)
                    continue;
                for (const Field *f : changedBy[t])
                    m_store.set(r, f->column, m_store.cell(row, f->column));
            }
        }
    }
    if (keyMoves) {
        m_order.erase(std::find(m_order.begin(), m_order.end(), row));
        insertIntoOrder(row, m_cur);
    }
    invalidateIndexes();
}

void Dataset::writeDelete(int row)
{
    const QString table = updateTable();
    const int keyColumn = table.isEmpty() ? -1 : keyColumnOf(table);
    if (keyColumn < 0)
        error(QStringLiteral("Cannot modify a read-only dataset"));
    Store &st = store();
    qint64 changedRows = 0;
    storeStep(*this, [&] {
        auto stmt = st.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 IS NOT DISTINCT FROM ?")
                                   .arg(quoteIdentifier(table), quoteIdentifier(QStringLiteral("Код"))));
        stmt->bind(0, m_store, m_store.cell(row, keyColumn));
        stmt->execute();
        changedRows = stmt->changedRows();
    });
    if (changedRows < 1)
        error(QString::fromLatin1(kRowNotFoundText));
    qint64 key = 0;
    const bool keyed = cellKey(m_store, m_store.cell(row, keyColumn), &key);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), row), m_order.end());
    m_detailRangesValid = false;
    invalidateIndexes();
    if (keyed)
        for (Dataset *d : m_details)
            if (d->isActive())
                d->masterRowDeleted(key);
}

// ----------------------------------------------------------------- filter

std::shared_ptr<FilterExpr> Dataset::parseFilter(const QString &text) const
{
    if (text.trimmed().isEmpty())
        return nullptr;
    try {
        return FilterExpr::parse(text, [this](const QString &n) { return findField(n); });
    } catch (const DbError &e) {
        error(e.message());
    }
}

void Dataset::setFilter(const QString &expression)
{
    if (expression == m_filterText)
        return;
    if (m_filtered && isActive()) {
        // Changing the expression while the filter is on: the pending edit
        // is posted, then the first record that passes becomes current.
        checkBrowseMode();
        m_filterExpr = parseFilter(expression);
        m_filterText = expression;
        rebuildView(false);
        notifyDataSetChanged();
        return;
    }
    m_filterText = expression;
}

void Dataset::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (!isActive()) {
        m_filtered = on;
        return;
    }
    checkBrowseMode();
    m_filterExpr = on ? parseFilter(m_filterText) : nullptr;
    m_filtered = on;
    rebuildView(false);
    notifyDataSetChanged();
}

// ---------------------------------------------------------- notification

namespace {
template <typename F>
void forEachLink(const std::vector<DataSource *> &sources, F f)
{
    const auto copy = sources;
    for (DataSource *s : copy) {
        const auto links = s->links();
        for (DataLink *l : links)
            f(l);
    }
}
} // namespace

void Dataset::notifyActive()
{
    forEachLink(m_sources, [](DataLink *l) { l->activeChanged(); });
}

void Dataset::notifyDataSetChanged()
{
    forEachLink(m_sources, [](DataLink *l) { l->dataSetChanged(); });
}

void Dataset::notifyScrolled()
{
    forEachLink(m_sources, [](DataLink *l) { l->dataSetScrolled(); });
}

void Dataset::notifyRecordChanged(Field *field)
{
    forEachLink(m_sources, [field](DataLink *l) { l->recordChanged(field); });
}

void Dataset::notifyState()
{
    forEachLink(m_sources, [](DataLink *l) { l->stateChanged(); });
}

void Dataset::notifyUpdateData()
{
    forEachLink(m_sources, [](DataLink *l) { l->updateData(); });
}

void Dataset::notifyCheckBrowseMode()
{
    forEachLink(m_sources, [](DataLink *l) { l->checkBrowseMode(); });
}

// ------------------------------------------------------------ Table, Query

Table::Table(QString name, Connection *connection, QString tableName)
    : Dataset(std::move(name), connection), m_table(std::move(tableName))
{
}

QString Table::selectSql() const
{
    return QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(m_table));
}

Query::Query(QString name, Connection *connection) : Dataset(std::move(name), connection)
{
}

void Query::setSql(const QString &sql)
{
    close();
    m_sql = sql;
    // One parameter per "?" outside quotes.
    int count = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
        } else if (c == u'?') {
            ++count;
        }
    }
    m_params = QVariantList(count);
}

void Query::setUpdateTable(const QString &table)
{
    m_updateTable = table;
}

QString Query::updateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    // A query over one table writes to that table.
    QString only;
    for (const auto &f : fields()) {
        if (f->isLookup() || f->originTable.isEmpty())
            continue;
        if (!only.isEmpty() && only != f->originTable)
            return {};
        only = f->originTable;
    }
    return only;
}

void Query::setParam(int index, const QVariant &value)
{
    if (index < 0 || index >= m_params.size())
        error(QStringLiteral("Parameter %1 not found").arg(index + 1));
    m_params[index] = value;
}

QVariant Query::param(int index) const
{
    return index >= 0 && index < m_params.size() ? m_params[index] : QVariant();
}

} // namespace db
