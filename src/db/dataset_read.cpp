// Opening and closing a dataset: reading its rows and binding its fields to the columns.
#include "db/dataset.h"

#include "db/dataset_cells.h"
#include "db/filter.h"
#include "db/follow_read.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace db {

// ------------------------------------------------------------ open, close

void Dataset::open()
{
    if (isActive())
        return;
    m_connection->open();
    if (isActive())
        return; // opened with the others when the connection came back
    // Read first: until it opens, nothing shows the dataset's rows.
    readRows();
    // The user's rights on the table written to, once per opening.
    try {
        const QString table = updateTable();
        m_mayWrite = table.isEmpty() || mainKeyColumn() < 0 || store().tableRights(table).mayWrite();
    } catch (const DbError &e) {
        m_store.reset(0);
        m_order.clear();
        error(e.message());
    }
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
    m_uncertain.reset();
    m_pieces.reset();
    m_changesWaiting = false;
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
        error(u"Connection is not open."_s);
    return *s;
}

Dataset::FreshRows Dataset::fetchRows() const
{
    Store &st = store();
    FreshRows fresh;
    // The order the rows are read in; a table whose fields are learnt from
    // this first read has none yet.
    const QString order = orderSql();
    fresh.ordered = !order.isEmpty();
    // The store's own failures are reported under the dataset's name.
    std::unique_ptr<Statement> stmt;
    try {
        stmt = st.prepare(selectSql() + order);
    } catch (const DbError &e) {
        error(e.message());
    }
    const QVariantList params = selectParams();
    if (stmt->parameterCount() != params.size())
        error(u"Parameter count does not match the query: %1 expected, %2 given"_s
                  .arg(stmt->parameterCount())
                  .arg(params.size()));
    try {
        for (int i = 0; i < params.size(); ++i)
            stmt->bind(i, params[i]);
        stmt->execute();
        fresh.rows.reset(stmt->columnCount());
        bool more = stmt->next();
        // The columns as the first row tells them (an expression column has
        // no declared type; its first value tells the class).
        for (int c = 0; c < stmt->columnCount(); ++c)
            fresh.columns.push_back(stmt->column(c));
        while (more) {
            stmt->appendRow(fresh.rows);
            more = stmt->next();
        }
    } catch (const DbError &e) {
        error(e.message());
    }
    return fresh;
}

void Dataset::adoptRows(FreshRows fresh)
{
    const std::vector<ColumnInfo> &info = fresh.columns;
    const int n = int(info.size());
    // Everything is worked out before the dataset changes, so that rows
    // that do not fit leave it as it was.
    // The key column "Код" of each table the columns come from: rows are
    // written back to their tables by these keys.
    QHash<QString, int> tableKeys;
    for (int c = 0; c < n; ++c) {
        const ColumnInfo &ci = info[size_t(c)];
        if (!ci.originTable.isEmpty() && ci.originColumn == u"Код"_s && !tableKeys.contains(ci.originTable))
            tableKeys.insert(ci.originTable, c);
    }

    // A dataset without declared fields learns them from its first read:
    // fields follow the table, in its order.
    std::vector<std::unique_ptr<Field>> learnt;
    const bool learning = !m_declaredFields && m_fields.empty();
    if (learning) {
        for (int c = 0; c < n; ++c) {
            const ColumnInfo &ci = info[size_t(c)];
            auto f = std::make_unique<Field>(this, ci.name, ci.type, ci.type == FieldType::Text ? ci.size : 0,
                                             FieldKind::Data);
            f->m_index = int(learnt.size());
            learnt.push_back(std::move(f));
        }
    }
    const std::vector<std::unique_ptr<Field>> &fields = learning ? learnt : m_fields;

    std::vector<std::pair<Field *, int>> bound; // field, column
    for (const auto &fp : fields) {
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
            error(u"Field '%1' not found"_s.arg(f->displayName()));
        const ColumnInfo &ci = info[size_t(found)];
        if (ci.typeKnown && classOf(ci.type) != classOf(f->dataType()))
            error(u"Type mismatch for field '%1', expecting: %2 actual: %3"_s
                      .arg(f->displayName(), fieldTypeName(f->dataType()),
                           fieldTypeName(ci.type == FieldType::AutoInc ? FieldType::Integer : ci.type)));
        bound.emplace_back(f, found);
    }
    // A detail's rows are ordered by their master key.
    if (m_masterDataset) {
        const Field *df = fieldNamed(fields, m_detailFieldName);
        if (!df || std::none_of(bound.begin(), bound.end(), [df](const auto &b) { return b.first == df; }))
            error(u"Field '%1' not found"_s.arg(m_detailFieldName));
    }

    // In one step.
    if (learning)
        m_fields = std::move(learnt);
    for (const auto &[f, column] : bound) {
        const ColumnInfo &ci = info[size_t(column)];
        f->column = column;
        f->originTable = ci.originTable;
        f->originColumn = ci.originColumn;
    }
    m_tableKeys = std::move(tableKeys);
    m_store = std::move(fresh.rows);
    // Fields just learnt may give the order (an automatic key): the rows are
    // put in it, as every later read gives them (a server keeps rows in no
    // order of their own).
    int sortColumn = -1;
    if (!fresh.ordered && !orderSql().isEmpty())
        if (const Field *key = findField(u"Код"_s))
            sortColumn = key->column;
    orderReadRows(sortColumn);
}

void Dataset::readRows()
{
    adoptRows(fetchRows());
}

void Dataset::sortOrderBy(int column)
{
    // Stable: rows of one key keep the order they had; rows without a key
    // come first.
    sortRowsByKey(m_store, m_order, column);
}

void Dataset::orderReadRows(int keyColumn)
{
    const int count = m_store.rows();
    m_order.resize(size_t(count));
    for (int r = 0; r < count; ++r)
        m_order[size_t(r)] = r;
    if (keyColumn >= 0)
        sortOrderBy(keyColumn);
    invalidateIndexes();

    m_detailRanges.clear();
    m_detailRangesValid = false;
    m_detailColumn = -1;
    if (m_masterDataset) {
        Field *df = findField(m_detailFieldName);
        if (!df || df->column < 0)
            error(u"Field '%1' not found"_s.arg(m_detailFieldName));
        m_detailColumn = df->column;
        // Detail rows in order of their master key, rows without one first.
        sortOrderBy(m_detailColumn);
    }
}

const QHash<qint64, std::pair<int, int>> &Dataset::detailRanges() const
{
    if (!m_detailRangesValid) {
        m_detailRanges = detailRangesOf(m_store, m_order, m_detailColumn);
        m_detailRangesValid = true;
    }
    return m_detailRanges;
}

} // namespace db
