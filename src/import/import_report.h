#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// What an import from an Access file did, table by table: as text for the
// terminal and as CSV for the office's records.
namespace accessdb {

// One row the report names: the row's key (or its place in the file) and
// what happened to it.
struct RowNote {
    QString key;  // "Код 17", or "строка 5" for a table without a key
    QString text;
};

struct TableReport {
    QString table;
    // false: the table was not imported at all; problem says why (not in
    // the file, a column missing or of another type).
    bool imported = false;
    QString problem;
    qint64 read = 0;
    qint64 stored = 0;
    qint64 skipped = 0;
    QList<RowNote> skippedRows; // why each skipped row was not stored
    QList<RowNote> warnings;    // stored, but changed (text cut)
    QStringList extraColumns;   // in the file, not read
};

struct ImportReport {
    QString source;
    QString target;
    std::vector<TableReport> tables;
    QStringList extraTables; // in the file, not read

    qint64 rowsRead() const;
    qint64 rowsStored() const;
    qint64 rowsSkipped() const;
    // Tables of the plan that were not imported.
    QStringList tablesLeftOut() const;
};

// The report for the terminal: a line per table (rows read, stored,
// skipped), then each skipped row and warning, then what was left out.
QString reportText(const ImportReport &report);

// The same as CSV (UTF-8 with a byte order mark, comma separated, quoted
// where needed), one line per fact, columns
// "Таблица,Событие,Ключ,Прочитано,Сохранено,Пропущено,Подробности".
// Events: "таблица" (the counts), "строка пропущена", "предупреждение",
// "таблица не перенесена", "лишняя таблица", "лишний столбец".
QByteArray reportCsv(const ImportReport &report);

// Writes reportCsv() to path; throws std::runtime_error naming the file.
void writeReportCsv(const ImportReport &report, const QString &path);

} // namespace accessdb
