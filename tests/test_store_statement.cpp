// A prepared statement of the store run again with new values.

#include "store_making/store_maker.h"
#include "db/errors.h"
#include "db/store.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestStoreStatement : public QObject {
    Q_OBJECT
private slots:
    void runAgainWithNewValues();
};

void TestStoreStatement::runAgainWithNewValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"BD.sqlite"_s);
    store::createEmpty(path);
    auto store = db::makeStore(path);
    store->open();

    auto insert = store->prepare(u"INSERT INTO \"Город\" (\"Наименование\") VALUES (?)"_s);
    const QStringList names{u"Томск"_s, u"Омск"_s, u"Тверь"_s};
    for (const QString &name : names) {
        insert->bind(0, name);
        insert->execute();
        QCOMPARE(insert->changedRows(), 1);
    }
    // A query run again with another parameter reads the new rows only.
    auto select = store->prepare(u"SELECT \"Наименование\" FROM \"Город\" WHERE \"Наименование\" = ?"_s);
    for (const QString &name : names) {
        select->bind(0, name);
        select->execute();
        QVERIFY(select->next());
        QCOMPARE(select->value(0).toString(), name);
        QVERIFY(!select->next());
    }
    // A parameter that is not there is an error, not a silent no-op.
    QVERIFY_THROWS_EXCEPTION(db::DbError, select->bind(5, u"x"_s));
}

QTEST_GUILESS_MAIN(TestStoreStatement)
#include "test_store_statement.moc"
