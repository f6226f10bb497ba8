// The engine on a server that goes away and comes back: a post fails with a
// clear error and keeps the record in edit; once the server is back the
// same post goes through, and nothing is stored twice.
#include "app/startup.h"
#include "data/datamodule.h"
#include "pg_server.h"
#include "store_fixture.h"
#include "recording_reporter.h"

#include "db/errors.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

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
    // Start-up on a server that wants a password: the program asks once
    // through the login dialog; given up, one box names the server and the
    // database, and nothing is asked again.
    void startupAsksForThePassword_data()
    {
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<bool>("opens");
        QTest::newRow("typed") << QStringList{u"Пароль s3cret"_s} << true;
        QTest::newRow("wrong, then typed") << QStringList{u"nope"_s, u"Пароль s3cret"_s} << true;
        QTest::newRow("Отмена") << QStringList{u"-"_s} << false;
    }
    void startupAsksForThePassword()
    {
        QFETCH(QStringList, passwords);
        QFETCH(bool, opens);
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        pgtest::Database database;
        const QString role = database.name() + u"_clerk"_s;
        pgtest::adminExec(u"CREATE ROLE \"%1\" LOGIN PASSWORD 'Пароль s3cret'"_s.arg(role));
        {
            Q_INIT_RESOURCE(schema);
            QFile schema(u":/store/schema_pg.sql"_s);
            QVERIFY(schema.open(QIODevice::ReadOnly));
            auto store = database.open();
            store->execScript(QString::fromUtf8(schema.readAll()));
            store->execScript(u"GRANT ALL ON ALL TABLES IN SCHEMA public TO \"%1\"; "
                              "GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO \"%1\""_s.arg(role));
        }
        const QString port = pgtest::clusterConninfo().section(u"port="_s, 1).section(u' ', 0, 0);
        const QString locator = u"postgresql://%1@127.0.0.1:%2/%3?sslmode=disable"_s.arg(role, port, database.name());

        RecordingReporter reporter;
        reporter.passwords = passwords;
        ReporterScope scope(&reporter);
        createProgramObjects(locator);
        const bool active = DataModule1 && DataModule1->ADOTablevbip.isActive();
        destroyProgramObjects();

        QCOMPARE(reporter.logins.size(), passwords.size());
        QCOMPARE(reporter.logins.first(), role + u'|');
        if (passwords.size() > 1)
            QVERIFY2(reporter.logins.last().contains(u"password authentication failed"_s), qPrintable(reporter.logins.last()));
        QCOMPARE(active, opens);
        if (opens) {
            QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join(u'\n')));
        } else {
            // Given up: one box, naming the server and the database.
            QCOMPARE(reporter.errors.size(), 1);
            QVERIFY2(reporter.errors.first().contains(u"127.0.0.1:%1"_s.arg(port))
                         && reporter.errors.first().contains(database.name()),
                     qPrintable(reporter.errors.first()));
        }
        // The login dialog names the server and the database.
        for (const QString &asked : std::as_const(reporter.loginServers))
            QCOMPARE(asked, u"127.0.0.1:%1|%2"_s.arg(port, database.name()));
        for (const QString &error : std::as_const(reporter.errors))
            QVERIFY(!error.contains(u"s3cret"_s));
    }

    void postSurvivesAServerRestart()
    {
        pgtest::PrivateCluster cluster;
        QVERIFY(cluster.isRunning());
        pgtest::Database database(cluster.dir());
        {
            Q_INIT_RESOURCE(schema);
            QFile schema(u":/store/schema_pg.sql"_s);
            QVERIFY(schema.open(QIODevice::ReadOnly));
            auto store = database.open();
            store->execScript(QString::fromUtf8(schema.readAll()));
            store->exec(u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\") VALUES ('Иванов', 'Иван')"_s);
        }
        QStringList reports;
        TDataModule1 dm([&](const QString &m) { reports << m; }, database.locator());
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join('\n')));
        auto &vbip = dm.ADOTablevbip;

        // An edit posted while the server is away.
        vbip.edit();
        vbip.fieldByName("Фамилия")->setValue("Петров");
        QVERIFY(cluster.halt());
        QString message = storeFailureOf([&] { vbip.post(); });
        QVERIFY2(message.startsWith(u"ADOTablevbip: Соединение с сервером "_s), qPrintable(message));
        QCOMPARE(vbip.state(), db::DatasetState::Edit);
        QCOMPARE(vbip.fieldByName("Фамилия")->asString(), u"Петров"_s);
        QVERIFY(cluster.resume());
        vbip.post();
        QCOMPARE(vbip.state(), db::DatasetState::Browse);
        QCOMPARE(count(database, u"SELECT count(*) FROM \"Выпускник\" WHERE \"Фамилия\" = 'Петров'"_s), 1);

        // A new record: stored exactly once.
        vbip.append();
        vbip.fieldByName("Фамилия")->setValue("Сидоров");
        QVERIFY(cluster.halt());
        message = storeFailureOf([&] { vbip.post(); });
        QVERIFY2(message.startsWith(u"ADOTablevbip: Соединение с сервером "_s), qPrintable(message));
        QCOMPARE(vbip.state(), db::DatasetState::Insert);
        QCOMPARE(vbip.fieldByName("Фамилия")->asString(), u"Сидоров"_s);
        QVERIFY(cluster.resume());
        vbip.post();
        QCOMPARE(count(database, u"SELECT count(*) FROM \"Выпускник\" WHERE \"Фамилия\" = 'Сидоров'"_s), 1);
        QCOMPARE(count(database, u"SELECT count(*) FROM \"Выпускник\""_s), 2);
    }
};

QTEST_MAIN(TestPgEngine)
#include "test_pg_engine.moc"
