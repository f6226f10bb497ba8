// The store tool's work on a PostgreSQL server: creating a store in an empty
// database, refusing one that holds the program's tables, and copying file
// -> server -> file with every value, key and counter kept.

#include "store_making/store_copy.h"
#include "store_making/store_maker.h"
#include "store_making/store_tables.h"
#include "pg_server.h"
#include "store_rows.h"

#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QStringList programTables()
{
    QStringList names;
    for (const store::StoreTable &table : store::kStoreTables)
        names << QString::fromUtf16(table.name);
    return names;
}

qint64 count(db::Store &store, const QString &table)
{
    return storeValue(store, u"SELECT count(*) FROM %1"_s.arg(store::quotedName(table))).toLongLong();
}

} // namespace

class TestStoreServer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_counter = 0;

    QString freshPath() { return m_dir.filePath(u"store_%1.sqlite"_s.arg(++m_counter)); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void createsInEmptyDatabase_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("graduates");
        QTest::newRow("empty") << 0 << qint64(0);
        QTest::newRow("demo") << 1 << qint64(40);
        QTest::newRow("generated") << 2 << qint64(300);
    }
    void createsInEmptyDatabase()
    {
        QFETCH(int, kind);
        QFETCH(qint64, graduates);
        pgtest::Database database;
        if (kind == 0)
            store::createEmpty(database.locator());
        else if (kind == 1)
            store::createDemo(database.locator());
        else
            store::createGenerated(database.locator(), 300, 300);
        const auto s = database.open();
        QStringList tables = s->tableNames();
        tables.sort();
        QStringList expected = programTables();
        expected.sort();
        QCOMPARE(tables, expected);
        QCOMPARE(count(*s, u"Рез"_s), 4);
        QCOMPARE(count(*s, u"Выпускник"_s), graduates);
        if (kind == 1) {
            QCOMPARE(storeValue(*s, uR"(SELECT "Фамилия" || ' ' || "Имя" FROM "Выпускник" WHERE "Код" = 2)"_s).toString(),
                     u"Петрова Анна"_s);
            QCOMPARE(storeValue(*s, uR"(SELECT count(*) FROM "Олимпиада" WHERE "Внутриколеджа")"_s).toInt(), 3);
            QCOMPARE(storeValue(*s, uR"(SELECT count(*) FROM "Выпускник" WHERE "Годвыпуска" = DATE '2009-06-30')"_s).toInt(), 8);
        }
        // The counter continues after the keys the rows came with.
        s->exec(uR"(INSERT INTO "Выпускник" ("Фамилия") VALUES (?))"_s, {u"Новый"_s});
        QCOMPARE(s->lastInsertedKey(), graduates + 1);
    }

    void refusesDatabaseWithTables()
    {
        pgtest::Database database;
        store::createDemo(database.locator());
        const QString demo = freshPath();
        store::createDemo(demo);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::createEmpty(database.locator()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::copyInto(demo, database.locator()));
        // One of the program's tables is enough to refuse.
        pgtest::Database partial;
        {
            const auto s = partial.open();
            s->exec(uR"(CREATE TABLE "Город" ("Код" integer))"_s);
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::createDemo(partial.locator()));
        const auto s = database.open();
        QCOMPARE(count(*s, u"Выпускник"_s), 40);
        QCOMPARE(partial.open()->tableNames(), QStringList{u"Город"_s});
    }

    void copiesFileToServerToFile()
    {
        // A demo with a gap in the keys and a graduate of empty fields.
        const QString source = freshPath();
        store::createDemo(source);
        {
            const auto s = openStore(source);
            s->exec(uR"(DELETE FROM "Выпускник" WHERE "Код" IN (7, 40))"_s);
            s->exec(uR"(INSERT INTO "Выпускник" ("Фамилия", "Имя") VALUES (?, ?))"_s, {u"Ёлкина"_s, u"Дарья"_s});
        }
        pgtest::Database database;
        store::createEmpty(database.locator()); // the empty schema is taken too
        const QList<store::TableCount> there = store::copyInto(source, database.locator());
        const QString back = freshPath();
        const QList<store::TableCount> again = store::copyInto(database.locator(), back);
        QCOMPARE(again.size(), there.size());

        const auto from = openStore(source);
        const auto server = database.open();
        const auto to = openStore(back);
        for (int i = 0; i < there.size(); ++i) {
            const QString table = there[i].table;
            QCOMPARE(there[i].rows, count(*from, table));
            QCOMPARE(count(*server, table), there[i].rows);
            QCOMPARE(again[i].rows, there[i].rows);
            // Every value comes back as it was: text, dates, flags, reals, keys.
            QCOMPARE(storeRows(*to, table), storeRows(*from, table));
        }
        QCOMPARE(storeValue(*server, uR"(SELECT "Имя" FROM "Выпускник" WHERE "Фамилия" = 'Ёлкина')"_s).toString(), u"Дарья"_s);
        server->exec(uR"(INSERT INTO "Выпускник" ("Фамилия") VALUES (?))"_s, {u"Новый"_s});
        QCOMPARE(server->lastInsertedKey(), 42);
    }

    void failedCopyLeavesDatabaseAsItWas()
    {
        const QString source = freshPath();
        store::createDemo(source);
        {
            const auto s = openStore(source);
            s->execScript(uR"(PRAGMA foreign_keys = OFF;
                              INSERT INTO "Владениеязыком" ("Выпскник", "Язык") VALUES (999, 1))"_s);
        }
        pgtest::Database database;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::copyInto(source, database.locator()));
        QCOMPARE(database.open()->tableNames(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestStoreServer)
#include "test_store_server.moc"
