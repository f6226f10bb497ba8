// Data links, data sources, the dataset's fields and its notifications.
#include "db/dataset.h"

#include "db/dataset_cells.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace db {

// ---------------------------------------------------------------- DataLink

DataLink::~DataLink()
{
    setDataSource(nullptr);
}

// Moves the link between the sources' lists, keeping both ends in step. No notification is sent,
// so a caller that needs the link to react to its new source must see to that itself.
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
    // The dataset is let go first, while the links are still attached, so they hear
    // activeChanged() and find no dataset. Then they are detached, over a copy, since each
    // setDataSource(nullptr) erases from m_links.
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
    // Runs after both lists are updated, so a link asking for its dataset gets the new one. The
    // copy keeps the loop valid when a handler attaches or detaches links.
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
    // The state is read again rather than assumed. A browsing dataset with auto edit off gives
    // false, while one already in edit or insert gives true whatever the setting.
    return m_dataset->state() == DatasetState::Edit || m_dataset->state() == DatasetState::Insert;
}

// ---------------------------------------------------------------- Dataset

void Dataset::error(const QString &message) const
{
    throw DbError(m_name + u": "_s + message);
}

void Dataset::checkActive() const
{
    if (!isActive())
        error(u"Cannot perform this operation on a closed dataset"_s);
}

Field *Dataset::addField(const QString &name, FieldType type, int size)
{
    // addLookupField() leaves this flag alone, so lookup fields by themselves do not count as
    // declared ones.
    m_declaredFields = true;
    auto f = std::make_unique<Field>(this, name, type, size, FieldKind::Data);
    // Taken before the field is appended, so it equals the field's position: the third field gets
    // 2. The pointer returned stays valid as the vector grows, because the field itself lives on
    // the heap.
    f->m_index = int(m_fields.size());
    m_fields.push_back(std::move(f));
    return m_fields.back().get();
}

Field *Dataset::addLookupField(const QString &name, int size, const QString &keyField, Dataset *lookupDataset,
                               const QString &lookupKey, const QString &lookupResult)
{
    // A lookup field is always text, whatever type the result column has. It shares the numbering
    // of the data fields.
    auto f = std::make_unique<Field>(this, name, FieldType::Text, size, FieldKind::Lookup);
    f->m_index = int(m_fields.size());
    f->setLookup(keyField, lookupDataset, lookupKey, lookupResult);
    m_fields.push_back(std::move(f));
    return m_fields.back().get();
}

Field *fieldNamed(const std::vector<std::unique_ptr<Field>> &fields, const QString &name)
{
    // An exact match wins over one that differs in case, hence two passes. With fields "Code" and
    // "code", asking for "code" finds the second, while "CODE" falls through to the next pass and
    // finds the first.
    for (const auto &f : fields)
        if (f->name() == name)
            return f.get();
    for (const auto &f : fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field *Dataset::findField(const QString &name) const
{
    return fieldNamed(m_fields, name);
}

// For callers that cannot go on without the field: it never returns null, whereas findField()
// leaves that check to the caller.
Field *Dataset::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        error(u"Field '%1' not found"_s.arg(name));
    return f;
}

// ---------------------------------------------------------- notification

namespace {
// Calls f for the links of the given sources, source by source. The sources are copied up front,
// but each source's links only when its turn comes: a link that a handler adds to a later source
// is still called, one added to the current source is not.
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

// Passes the field on unchanged; a null one tells the links that the whole record changed.
void Dataset::notifyRecordChanged(Field *field)
{
    forEachLink(m_sources, [field](DataLink *l) { l->recordChanged(field); });
}

void Dataset::notifyState()
{
    forEachLink(m_sources, [](DataLink *l) { l->stateChanged(); });
}

// The links write into the fields during this call, so what they had pending is in the record once
// it returns.
void Dataset::notifyUpdateData()
{
    forEachLink(m_sources, [](DataLink *l) { l->updateData(); });
}

void Dataset::notifyCheckBrowseMode()
{
    forEachLink(m_sources, [](DataLink *l) { l->checkBrowseMode(); });
}

} // namespace db
