// The dataset's filter: setting it and applying it to the rows.
#include "db/dataset.h"

#include "db/dataset_cells.h"
#include "db/filter.h"

namespace db {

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

} // namespace db
