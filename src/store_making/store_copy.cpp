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
        fail(u"%1: не удалось сосчитать строки таблицы «%2»."_s.arg(store.displayName(), table));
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
        fail(u"В хранилище %1 нет таблиц программы: «%2»."_s.arg(store.displayName(), missing.join(u"», «"_s)));
}

// The columns of a table as a store has them, in its order.
QStringList columnsOf(db::Store &store, const QString &table)
{
    const std::unique_ptr<db::Statement> shape =
        store.prepare(u"SELECT * FROM %1 WHERE 1 = 0"_s.arg(quotedName(table)));
    shape->execute();
    QStringList names;
    for (int c = 0; c < shape->columnCount(); ++c)
        names << shape->column(c).name;
    return names;
}

// Every table of the source has exactly the columns of the target (made
// with the program's schema): a column the source lacks would be left empty
// in every row of the copy, one the target lacks would be lost.
void checkColumns(db::Store &from, db::Store &to)
{
    for (const StoreTable &table : kStoreTables) {
        const QString name = QString::fromUtf16(table.name);
        const QStringList source = columnsOf(from, name);
        const QStringList target = columnsOf(to, name);
        for (const QString &column : target) {
            if (!source.contains(column))
                fail(u"В таблице «%1» хранилища %2 нет столбца «%3», который есть в схеме программы: "
                     u"в копии он остался бы пустым. Ничего не скопировано."_s
                         .arg(name, from.displayName(), column));
        }
        for (const QString &column : source) {
            if (!target.contains(column))
                fail(u"В таблице «%1» хранилища %2 есть столбец «%3», которого нет в схеме программы "
                     u"(в хранилище %4): его значения пропали бы. Ничего не скопировано."_s
                         .arg(name, from.displayName(), column, to.displayName()));
        }
    }
}

// Every reference of the source leads to a row that is there: a row that
// names one that is not is named by its table, key and column.
void checkReferences(db::Store &from)
{
    const QString key = quotedName(QString::fromUtf16(kKeyColumn));
    for (const StoreReference &reference : kStoreReferences) {
        const QString table = QString::fromUtf16(reference.table);
        const QString column = QString::fromUtf16(reference.column);
        const QString parent = QString::fromUtf16(reference.parent);
        const QString dangling = u"FROM %1 AS c WHERE c.%2 IS NOT NULL AND NOT EXISTS "
                                 u"(SELECT 1 FROM %3 AS p WHERE p.%4 = c.%2)"_s
                                     .arg(quotedName(table), quotedName(column), quotedName(parent), key);
        const std::unique_ptr<db::Statement> first =
            from.prepare(u"SELECT c.%1, c.%2, (SELECT count(*) %3) %3 ORDER BY c.%1 LIMIT 1"_s.arg(
                key, quotedName(column), dangling));
        first->execute();
        if (!first->next())
            continue;
        const qint64 count = first->value(2).toLongLong();
        fail(u"Таблица «%1», строка с кодом %2: в столбце «%3» код %4, а строки с таким кодом в таблице «%5» "
             u"нет%6. Ничего не скопировано."_s
                 .arg(table, first->value(0).toString(), column, first->value(1).toString(), parent,
                      count > 1 ? u" (таких строк в таблице «%1»: %2)"_s.arg(table).arg(count) : QString()));
    }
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

// A server's text cannot hold the character NUL (libpq would cut the text
// there without a word): such a row is refused by its key and column.
void refuseNul(const QVariant &value, const QString &table, const QString &column, const QVariant &key)
{
    if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
        fail(u"Таблица «%1», строка с кодом %2: текст в столбце «%3» содержит символ NUL (код 0), а сервер "
             u"PostgreSQL такой текст не хранит. Уберите этот символ в источнике."_s
                 .arg(table, key.isNull() ? u"(пусто)"_s : key.toString(), column));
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

    const bool toServer = to.schemaDialect() == u"postgresql"_s;
    const int keyColumn = int(columnNames.indexOf(QString::fromUtf16(kKeyColumn)));
    RowInserter insert(to, table, columnNames);
    qint64 rows = 0;
    while (read->next()) {
        for (int c = 0; c < columns; ++c) {
            const QVariant value = forColumn(read->value(c), types[c]);
            if (toServer)
                refuseNul(value, table, columnNames[c], keyColumn >= 0 ? read->value(keyColumn) : QVariant(rows + 1));
            insert.add(value);
        }
        ++rows;
    }
    insert.finish();
    return rows;
}

// A file whose pages are damaged can read back changed rows without an
// error: it is checked whole before anything is copied from it.
void checkIntact(db::Store &from)
{
    if (from.schemaDialect() != u"sqlite"_s)
        return;
    const std::unique_ptr<db::Statement> check = from.prepare(u"PRAGMA quick_check"_s);
    check->execute();
    QStringList problems;
    while (check->next() && problems.size() < 5)
        problems << check->value(0).toString();
    if (problems != QStringList{u"ok"_s})
        fail(u"Файл %1 повреждён, копировать из него нельзя (PRAGMA quick_check: %2)."_s.arg(from.displayName(),
                                                                                         problems.join(u"; "_s)));
}

// A server's source is read in one read-only REPEATABLE READ transaction:
// every table as of the same moment, whatever other desks commit while the
// copy runs. The session's default comes back afterwards.
class SnapshotReading {
public:
    explicit SnapshotReading(db::Store &from) : m_store(from), m_server(from.schemaDialect() == u"postgresql"_s)
    {
        if (m_server)
            m_store.exec(u"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"_s);
    }
    ~SnapshotReading()
    {
        if (!m_server)
            return;
        try {
            m_store.exec(u"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED, READ WRITE"_s);
        } catch (...) {
            // A connection gone takes the setting with it.
        }
    }
    SnapshotReading(const SnapshotReading &) = delete;
    SnapshotReading &operator=(const SnapshotReading &) = delete;

private:
    db::Store &m_store;
    bool m_server;
};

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
    checkIntact(from);
    checkTables(from);
    checkTables(to);
    checkColumns(from, to);
    for (const StoreTable &table : kStoreTables) {
        const QString name = QString::fromUtf16(table.name);
        if (name == QStringView(kMarksTable))
            continue;
        const qint64 rows = rowCount(to, name);
        if (rows != 0)
            fail(u"Хранилище %1 не пусто: в таблице «%2» строк: %3."_s.arg(to.displayName(), name).arg(rows));
    }

    // The source is read in one transaction, so it is read as of one moment.
    const SnapshotReading snapshot(from);
    UnitOfWork reading(from, u"copy_source"_s);
    checkReferences(from);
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
            fail(u"Число строк таблицы «%1» не сходится: в %3 — %2, скопировано %4, в %6 — %5."_s.arg(copied.table)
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
