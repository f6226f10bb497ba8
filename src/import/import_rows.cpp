/*
 * Takes a table's rows from file values to the sink: beginTable() resolves the plan's column names
 * to indexes, row() converts, checks and hands over each row, and endTable() closes the table. The
 * checks compare against keys and unique values of rows the sink has accepted. Key sets outlast
 * their table, so an owner table must be imported before the tables that refer to it. Plan table
 * and report are only borrowed, and must stay alive until endTable().
 */
#include "import/import_rows.h"

#include "import/import_values.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace accessdb {

namespace {

// storedKeys() returns a reference, so a table without an entry needs a set that outlives the
// call.
const QSet<qint64> kNoKeys;

int requireColumn(const PlanTable &table, const QString &column)
{
    const int index = table.columnIndex(column);
    if (index < 0)
        throw std::logic_error(u"plan of \"%1\": \"%2\" is not one of its columns"_s
                                   .arg(table.name, column).toStdString());
    return index;
}

} // namespace

void RowImporter::beginTable(const PlanTable &table, TableReport &report)
{
    m_table = &table;
    m_report = &report;
    m_keyIndex = table.keyColumn.isEmpty() ? -1 : requireColumn(table, table.keyColumn);
    m_ownerIndex = table.ownerColumn.isEmpty() ? -1 : requireColumn(table, table.ownerColumn);
    m_notNull.clear();
    for (const QString &column : table.notNullColumns)
        m_notNull.append(requireColumn(table, column));
    // A key is required even if the plan does not list it as such. Without this a NULL key would
    // pass as 0 through toLongLong() in refusal().
    if (m_keyIndex >= 0 && !m_notNull.contains(m_keyIndex))
        m_notNull.prepend(m_keyIndex);
    m_unique.clear();
    for (const QString &column : table.uniqueColumns)
        m_unique.append(requireColumn(table, column));
    // Seen values are filed by column index, which means another column in the next table.
    m_uniqueSeen.clear();
    m_keys[table.name].clear();
    m_sink.beginTable(table);
}

QString RowImporter::refusal(const QVariantList &converted, const QString &key) const
{
    const PlanTable &table = *m_table;
    for (int index : m_notNull) {
        if (converted[index].isNull())
            return u"«%1» пусто"_s.arg(table.columns[size_t(index)].name);
    }
    if (m_keyIndex >= 0 && m_keys.value(table.name).contains(converted[m_keyIndex].toLongLong()))
        return u"такой же ключ %1 уже есть в одной из прежних строк"_s.arg(key);
    for (int index : m_unique) {
        // NULLs never count as duplicates of each other, as in an SQL unique constraint.
        if (!converted[index].isNull() && m_uniqueSeen.value(index).contains(displayValue(converted[index])))
            return u"такое же значение «%1» %2 уже есть в одной из прежних строк"_s
                .arg(table.columns[size_t(index)].name, displayValue(converted[index]));
    }
    if (m_ownerIndex >= 0) {
        const QVariant &owner = converted[m_ownerIndex];
        // Refusals cascade: if owner 5 was skipped, its key is not in the set and each detail row
        // pointing to 5 is skipped too.
        if (!storedKeys(table.ownerTable).contains(owner.toLongLong()))
            return u"«%1» %2: такой строки нет в таблице «%3»"_s
                .arg(table.ownerColumn, displayValue(owner), table.ownerTable);
    }
    return QString();
}

void RowImporter::row(const QVariantList &values)
{
    const PlanTable &table = *m_table;
    TableReport &report = *m_report;
    ++report.read;

    QVariantList converted;
    converted.reserve(values.size());
    QList<RowNote> cuts;
    QString unfit;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const PlanColumn &column = table.columns[i];
        // A row shorter than the plan yields NULLs here. The loop goes on after a refusal because
        // the key that names the row may sit in a later column.
        const Converted c = convert(values.value(qsizetype(i)), column);
        if (unfit.isEmpty())
            unfit = c.refused;
        converted.append(c.value);
        if (c.cutFrom > 0)
            cuts.append({QString(), u"«%1» обрезано с %2 до %3 знаков"_s
                                        .arg(column.name).arg(c.cutFrom).arg(column.maxLength)});
    }

    // The row as the report names it: by its key, or by its place.
    QString key;
    if (m_keyIndex >= 0)
        key = u"%1 %2"_s.arg(table.keyColumn, displayValue(converted[m_keyIndex]));
    else if (!m_unique.isEmpty())
        key = u"%1 %2"_s.arg(table.columns[size_t(m_unique.first())].name,
                                          displayValue(converted[m_unique.first()]));
    else
        key = u"строка %1"_s.arg(report.read);

    QString why = unfit.isEmpty() ? refusal(converted, key) : unfit;
    if (why.isEmpty())
        why = m_sink.insert(converted);
    if (!why.isEmpty()) {
        ++report.skipped;
        report.skippedRows.append({key, why});
        return;
    }
    ++report.stored;
    // Cut notes wait until now for their key, and a skipped row leaves no warnings.
    for (RowNote &cut : cuts) {
        cut.key = key;
        report.warnings.append(cut);
    }
    // Remembered only after the sink took the row: if key 17 was refused, a later row with key 17
    // can still be stored.
    if (m_keyIndex >= 0)
        m_keys[table.name].insert(converted[m_keyIndex].toLongLong());
    for (int index : m_unique) {
        if (!converted[index].isNull())
            m_uniqueSeen[index].insert(displayValue(converted[index]));
    }
}

void RowImporter::endTable()
{
    m_sink.endTable(*m_table);
    m_table = nullptr;
    m_report = nullptr;
}

const QSet<qint64> &RowImporter::storedKeys(const QString &table) const
{
    const auto it = m_keys.constFind(table);
    return it == m_keys.constEnd() ? kNoKeys : it.value();
}

} // namespace accessdb
