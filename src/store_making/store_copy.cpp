#include "store_making/store_copy.h"

#include "store_making/store_inserter.h"
#include "store_making/store_tables.h"
#include "store_making/unit_of_work.h"
#include "db/errors.h"
#include "db/store.h"

#include <QDate>
#include <QDateTime>

#include <memory>

using namespace Qt::StringLiterals;

namespace store {
namespace {

[[noreturn]] void fail(const QString &message)
{
    throw db::DbError(message);
}

qint64 rowCount(db::Store &store, const QString &table)
{
    const std::unique_ptr<db::Statement> count = store.prepare(u"SELECT count(*) FROM %1"_s.arg(quotedName(table)));
    count->execute();
    if (!count->next())
        fail(u"%1: the rows of \"%2\" could not be counted."_s.arg(store.displayName(), table));
    return count->value(0).toLongLong();
}

// Both stores must hold every table of the program.
void checkTables(db::Store &store)
{
    const QStringList present = store.tableNames();
    QStringList missing;
    for (const StoreTable &table : kStoreTables) {
        if (!present.contains(QString::fromUtf16(table.name)))
            missing << QString::fromUtf16(table.name);
    }
    if (!missing.isEmpty())
        fail(u"%1 lacks the program's tables %2."_s.arg(store.displayName(), u"\""_s + missing.join(u"\", \""_s) + u'"'));
}

// A value read from one store, in the class the target's column takes.
// Flags come as 0/1 and dates as ISO text from either kind of store.
QVariant forColumn(const QVariant &value, db::FieldType type)
{
    if (value.isNull())
        return {};
    switch (type) {
    case db::FieldType::Boolean:
        return value.toLongLong() != 0;
    case db::FieldType::AutoInc:
    case db::FieldType::Integer:
        return value.toLongLong();
    case db::FieldType::Float:
        return value.toDouble();
    case db::FieldType::DateTime: {
        // A date goes as a date, a date and time as one (a file keeps
        // midnight as the date alone, as the program writes it).
        const QString text = value.toString();
        const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
        if (date.isValid())
            return date;
        const QDateTime dateTime = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
        if (dateTime.isValid())
            return dateTime;
        return text;
    }
    case db::FieldType::Text:
        return value.toString();
    }
    return value;
}

// Copies the rows of one table; returns how many.
qint64 copyTable(db::Store &from, db::Store &to, const QString &table)
{
    const QString name = quotedName(table);
    // The rows go in the source's own order, so the copy lists them as the
    // source does ("Специальность" has no key that orders it).
    const std::unique_ptr<db::Statement> read = from.prepare(u"SELECT * FROM %1"_s.arg(name));
    read->execute();
    const int columns = read->columnCount();
    QStringList columnNames;
    QStringList names;
    for (int c = 0; c < columns; ++c) {
        columnNames << read->column(c).name;
        names << quotedName(columnNames.back());
    }

    // The classes of the target's columns, from a query that reads no row.
    const std::unique_ptr<db::Statement> shape =
        to.prepare(u"SELECT %1 FROM %2 WHERE 1 = 0"_s.arg(names.join(u", "_s), name));
    shape->execute();
    QList<db::FieldType> types;
    for (int c = 0; c < columns; ++c)
        types << shape->column(c).type;

    RowInserter insert(to, table, columnNames);
    qint64 rows = 0;
    while (read->next()) {
        for (int c = 0; c < columns; ++c)
            insert.add(forColumn(read->value(c), types[c]));
        ++rows;
    }
    insert.finish();
    return rows;
}

} // namespace

void continueAutomaticKeys(db::Store &store)
{
    for (const StoreTable &table : kStoreTables) {
        if (!table.automaticKey)
            continue;
        const QString name = QString::fromUtf16(table.name);
        // A table without rows keeps its counter at the start.
        const std::unique_ptr<db::Statement> any = store.prepare(u"SELECT 1 FROM %1 LIMIT 1"_s.arg(quotedName(name)));
        any->execute();
        if (any->next())
            store.continueKeysAfterMax(name, QString::fromUtf16(kKeyColumn));
    }
}

QList<TableCount> copyStore(db::Store &from, db::Store &to, const CopyProgress &progress)
{
    checkTables(from);
    checkTables(to);
    for (const StoreTable &table : kStoreTables) {
        const QString name = QString::fromUtf16(table.name);
        if (name == QStringView(kMarksTable))
            continue;
        const qint64 rows = rowCount(to, name);
        if (rows != 0)
            fail(u"%1 is not empty: the table \"%2\" holds %3 rows."_s.arg(to.displayName(), name).arg(rows));
    }

    // The source is read in one transaction, so it is read as of one moment.
    UnitOfWork reading(from, u"copy_source"_s);
    UnitOfWork writing(to, u"copy_target"_s);
    to.exec(u"DELETE FROM %1"_s.arg(quotedName(QString::fromUtf16(kMarksTable))));
    QList<TableCount> counts;
    for (const StoreTable &table : kStoreTables) {
        const QString name = QString::fromUtf16(table.name);
        const TableCount copied{name, copyTable(from, to, name)};
        if (progress)
            progress(copied);
        counts << copied;
    }
    for (const TableCount &copied : counts) {
        const qint64 inSource = rowCount(from, copied.table);
        const qint64 inTarget = rowCount(to, copied.table);
        if (inSource != copied.rows || inTarget != copied.rows)
            fail(u"The rows of \"%1\" do not tally: %2 in %3, %4 copied, %5 in %6."_s.arg(copied.table)
                     .arg(inSource)
                     .arg(from.displayName())
                     .arg(copied.rows)
                     .arg(inTarget)
                     .arg(to.displayName()));
    }
    continueAutomaticKeys(to);
    writing.commit();
    reading.commit();
    return counts;
}

} // namespace store
