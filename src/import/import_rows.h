#pragma once

#include "import/import_plan.h"
#include "import/import_report.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantList>

// Storing imported rows one by one under the rules of a plan: each value
// converted to the store's class, and a row that the new store could not
// take (no key, a key or unique value seen before, a detail row whose owner
// was not stored, a row the store itself refuses) left out with the reason.
namespace accessdb {

// Where imported rows go: the new store, in one unit of work.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Opens the unit of work.
    virtual void begin() = 0;
    // Before the first row of a table.
    virtual void beginTable(const PlanTable &table) = 0;
    // Stores one row of the current table (values in the plan's column
    // order, with their keys). Returns an empty text when it is stored, else
    // why the store refused it: that row is left out, the rest goes on.
    // Throws on any other failure.
    virtual QString insert(const QVariantList &values) = 0;
    // After the last row of a table.
    virtual void endTable(const PlanTable &table) = 0;
    // Makes everything since begin() permanent.
    virtual void commit() = 0;
    // Undoes everything since begin(); never throws.
    virtual void rollback() noexcept = 0;
};

class RowImporter {
public:
    explicit RowImporter(RowSink &sink) : m_sink(sink) {}

    // Starts a table: its rows follow, counted into report.
    void beginTable(const PlanTable &table, TableReport &report);
    // One row as File::readRows() gives it, in the plan's column order.
    void row(const QVariantList &values);
    void endTable();

    // The keys stored so far in a table.
    const QSet<qint64> &storedKeys(const QString &table) const;

private:
    QString refusal(const QVariantList &converted, const QString &key) const;

    RowSink &m_sink;
    const PlanTable *m_table = nullptr;
    TableReport *m_report = nullptr;
    int m_keyIndex = -1;
    int m_ownerIndex = -1;
    QList<int> m_notNull;
    QList<int> m_unique;
    QHash<QString, QSet<qint64>> m_keys;     // per table: keys stored
    QHash<int, QSet<QString>> m_uniqueSeen;  // per unique column of the current table
};

} // namespace accessdb
