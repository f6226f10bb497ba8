// The engine on a server that goes away and comes back: a post fails with a
// clear error and keeps the record in edit; once the server is back the
// same post goes through, and nothing is stored twice.
#include "data/datamodule.h"
#include "pg_server.h"

#include "db/errors.h"

#include <QFile>
#include <QTest>

namespace {

QString failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const db::DbError &e) {
        return e.message();
    }
    return {};
}

qint64 count(const pgtest::Database &database, const QString &sql)
{
    auto store = database.open();
    auto stmt = store->prepare(sql);
    stmt->execute();
    return stmt->next() ? stmt->value(0).toLongLong() : -1;
}

} // namespace

class TestPgEngine : public QObject {
    Q_OBJECT
private slots:
    void postSurvivesAServerRestart()
    {
        pgtest::PrivateCluster cluster;
        QVERIFY(cluster.isRunning());
        pgtest::Database database(cluster.dir());
        {
            Q_INIT_RESOURCE(schema);
            QFile schema(QStringLiteral(":/data/schema_pg.sql"));
            QVERIFY(schema.open(QIODevice::ReadOnly));
            auto store = database.open();
            store->execScript(QString::fromUtf8(schema.readAll()));
            store->exec(QStringLiteral("INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\") VALUES ('Иванов', 'Иван')"));
        }
        QStringList reports;
        TDataModule1 dm([&](const QString &m) { reports << m; }, database.locator());
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join('\n')));
        auto &vbip = dm.ADOTablevbip;

        // An edit posted while the server is away.
        vbip.edit();
        vbip.fieldByName("Фамилия")->setValue("Петров");
        QVERIFY(cluster.halt());
        QString message = failureOf([&] { vbip.post(); });
        QVERIFY2(message.startsWith(QStringLiteral("ADOTablevbip: The connection to the server ")), qPrintable(message));
        QCOMPARE(vbip.state(), db::DatasetState::Edit);
        QCOMPARE(vbip.fieldByName("Фамилия")->asString(), QStringLiteral("Петров"));
        QVERIFY(cluster.resume());
        vbip.post();
        QCOMPARE(vbip.state(), db::DatasetState::Browse);
        QCOMPARE(count(database, QStringLiteral("SELECT count(*) FROM \"Выпускник\" WHERE \"Фамилия\" = 'Петров'")), 1);

        // A new record: stored exactly once.
        vbip.append();
        vbip.fieldByName("Фамилия")->setValue("Сидоров");
        QVERIFY(cluster.halt());
        message = failureOf([&] { vbip.post(); });
        QVERIFY2(message.startsWith(QStringLiteral("ADOTablevbip: The connection to the server ")), qPrintable(message));
        QCOMPARE(vbip.state(), db::DatasetState::Insert);
        QCOMPARE(vbip.fieldByName("Фамилия")->asString(), QStringLiteral("Сидоров"));
        QVERIFY(cluster.resume());
        vbip.post();
        QCOMPARE(count(database, QStringLiteral("SELECT count(*) FROM \"Выпускник\" WHERE \"Фамилия\" = 'Сидоров'")), 1);
        QCOMPARE(count(database, QStringLiteral("SELECT count(*) FROM \"Выпускник\"")), 2);
    }
};

QTEST_GUILESS_MAIN(TestPgEngine)
#include "test_pg_engine.moc"
