/*
 * Matches the tables and columns of a plan against an open Access file, then streams the rows of
 * the matching tables into a sink. The constructor does the matching and writes one report entry
 * per plan table, in plan order; run() relies on that order to pair tables with entries by index.
 * Each row goes from the file's callback to the row importer, between the sink's begin and its
 * commit or rollback. The file and the plan are held by reference, so both must outlive the
 * import.
 */
#include "import/access_import.h"

#include "import/import_values.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace accessdb {

namespace {

// Rows between two progress calls: a table whose count rises one by one to 2500 is reported at 0,
// 1000, 2000 and 2500.
constexpr qint64 kProgressStep = 1000;

// Why a table of the plan cannot be imported from the file's columns, or
// nothing; fills the extra columns.
QString checkColumns(const PlanTable &table, const std::vector<Column> &columns, QStringList &extra)
{
    // All mismatches are gathered instead of stopping at the first, so one attempt shows
    // everything that does not fit. An empty result means the table can be read.
    QStringList problems;
    for (const PlanColumn &wanted : table.columns) {
        // The comparison is exact, letter case included.
        const auto found = std::find_if(columns.begin(), columns.end(),
                                        [&](const Column &c) { return c.name == wanted.name; });
        if (found == columns.end())
            problems.append(u"в ней нет столбца «%1»"_s.arg(wanted.name));
        else if (!accepts(wanted.kind, found->type))
            problems.append(u"её столбец «%1» имеет тип «%2», а нужно: %3"_s
                                .arg(wanted.name, typeName(found->type), kindName(wanted.kind)));
    }
    for (const Column &column : columns) {
        if (table.columnIndex(column.name) < 0)
            extra.append(column.name);
    }
    return problems.join(u"; "_s);
}

} // namespace

void stopIfAsked(const StopRequest &stop)
{
    // An empty std::function throws when called, so a caller that passes no stop request must be
    // caught here first.
    if (stop && stop())
        throw ImportStopped();
}

Import::Import(const File &file, const Plan &plan)
    : m_file(file), m_plan(plan)
{
    m_report.source = file.path();
    const QStringList inFile = file.tableNames();
    QStringList lookedFor;
    QStringList unfit; // tables of the right name whose columns do not fit
    bool anyFound = false;
    for (const PlanTable &table : plan.tables) {
        lookedFor.append(u"«"_s + table.name + u"»"_s);
        TableReport entry;
        entry.table = table.name;
        if (!inFile.contains(table.name)) {
            entry.problem = u"в файле нет такой таблицы"_s;
        } else {
            entry.problem = checkColumns(table, file.columns(table.name), entry.extraColumns);
            entry.imported = entry.problem.isEmpty();
            if (entry.imported)
                anyFound = true;
            else
                unfit.append(u"«%1»: %2"_s.arg(table.name, entry.problem));
        }
        // Tables that are left out get an entry too; without it the indexes used by run() would
        // shift.
        m_report.tables.push_back(entry);
    }
    // A table of the right name with other columns is not one of them: a
    // file with nothing to read is not the database the plan describes.
    if (!anyFound)
        throw AccessError(u"%1: это не та база данных: в ней нет ни одной из таблиц %2 с нужными столбцами%3"_s
                              .arg(file.path(), lookedFor.join(u", "_s),
                                   unfit.isEmpty() ? QString() : u" (%1)"_s.arg(unfit.join(u"; "_s))));
    for (const QString &name : inFile) {
        if (!plan.table(name))
            m_report.extraTables.append(name);
    }
}

void Import::run(RowSink &sink, const Progress &progress, const StopRequest &stop)
{
    // begin() stands before the try block, so a unit of work that failed to start is not rolled
    // back.
    RowImporter importer(sink);
    sink.begin();
    try {
        for (size_t i = 0; i < m_plan.tables.size(); ++i) {
            const PlanTable &table = m_plan.tables[i];
            TableReport &entry = m_report.tables[i];
            if (!entry.imported)
                continue;
            // Names are asked for in plan order, so that values[i] belongs to table.columns[i].
            QStringList names;
            for (const PlanColumn &column : table.columns)
                names.append(column.name);
            const qint64 total = m_file.rowCount(table.name);
            importer.beginTable(table, entry);
            if (progress)
                progress(table.name, 0, total);
            m_file.readRows(table.name, names, [&](const QVariantList &values) {
                stopIfAsked(stop);
                importer.row(values);
                if (progress && entry.read % kProgressStep == 0)
                    progress(table.name, entry.read, total);
            });
            importer.endTable();
            if (progress)
                progress(table.name, entry.read, total);
        }
        // The row callback does not run after the last row, nor for an empty table, so this is the
        // last chance to stop before the commit.
        stopIfAsked(stop);
        sink.commit();
    } catch (...) {
        // Catches everything, a failed commit included, and rethrows the same object: importInto()
        // tells a stop from a fault by its type.
        sink.rollback();
        throw;
    }
}

} // namespace accessdb
