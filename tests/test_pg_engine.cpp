// The engine on a server that goes away and comes back: a post fails with a
// clear error and keeps the record in edit; once the server is back the
// same post goes through, and nothing is stored twice.
#include "app/startup.h"
#include "data/datamodule.h"
#include "pg_server.h"
#include "store_fixture.h"
#include "recording_reporter.h"

#include "db/errors.h"
#include "db/postgres/pg_connect.h"
#include "db/postgres/pg_host_lookup.h"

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

    // What every connection (the session's, the listener's) is made with:
    // the program's timeouts unless the connection string sets its own, the
    // string's settings, the program's session settings in "options" after
    // the string's own, a typed password over the string's.
    void connectionKeywords_data()
    {
        const db::ServerTimeouts &t = db::serverTimeouts();
        const QByteArray session =
            "-c client_encoding=UTF8 -c DateStyle=ISO,YMD -c extra_float_digits=3 -c standard_conforming_strings=on";
        QTest::addColumn<QString>("locator");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("the program's timeout") << u"host=/tmp dbname=d"_s << QByteArray() << QByteArray("connect_timeout")
                                               << QByteArray::number(t.connectSeconds);
        QTest::newRow("the string's timeout") << u"host=/tmp dbname=d connect_timeout=9"_s << QByteArray()
                                              << QByteArray("connect_timeout") << QByteArray("9");
        QTest::newRow("unacknowledged data") << u"dbname=d"_s << QByteArray() << QByteArray("tcp_user_timeout")
                                             << QByteArray::number(t.tcpUserTimeoutMs);
        QTest::newRow("keepalives") << u"dbname=d"_s << QByteArray() << QByteArray("keepalives") << QByteArray("1");
        QTest::newRow("session settings") << u"dbname=d"_s << QByteArray() << QByteArray("options") << session;
        QTest::newRow("the string's options first")
            << u"dbname=d options='-c search_path=x'"_s << QByteArray() << QByteArray("options")
            << QByteArray("-c search_path=x ") + session;
        QTest::newRow("the string's encoding overruled")
            << u"dbname=d client_encoding=LATIN1"_s << QByteArray() << QByteArray("client_encoding") << QByteArray("UTF8");
        QTest::newRow("a URI's database") << u"postgresql://u@h:7/d"_s << QByteArray() << QByteArray("dbname")
                                          << QByteArray("d");
        QTest::newRow("a URI's port") << u"postgresql://u@h:7/d"_s << QByteArray() << QByteArray("port") << QByteArray("7");
        QTest::newRow("the string's password") << u"dbname=d password=old"_s << QByteArray() << QByteArray("password")
                                               << QByteArray("old");
        QTest::newRow("a typed password wins") << u"dbname=d password=old"_s << QByteArray("new")
                                               << QByteArray("password") << QByteArray("new");
    }
    void connectionKeywords()
    {
        QFETCH(QString, locator);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        const db::pg::ConnectKeywords k = db::pg::connectKeywords(locator, password);
        QCOMPARE(k.value(key.constData()), expected);
        // The lists handed to libpq hold the same, ending in nulls.
        int i = 0;
        while (k.keys()[i] && key != k.keys()[i])
            ++i;
        QVERIFY(k.keys()[i]);
        QCOMPARE(QByteArray(k.values()[i]), expected);
    }

    // A host's name is looked up beside libpq, which then gets the addresses
    // ("hostaddr") and keeps the name ("host") for TLS and the password file.
    void hostNamesAreLookedUpAside()
    {
        using db::pg::HostAddresses;
        const HostAddresses local = db::pg::lookUpHostsAside(u"host=localhost port=5 dbname=d"_s, QDeadlineTimer(20000));
        QVERIFY2(local.error.isEmpty(), qPrintable(local.error));
        QVERIFY(!local.isEmpty());
        for (const QByteArray &name : local.host.split(','))
            QCOMPARE(name, QByteArray("localhost"));
        const QList<QByteArray> addresses = local.hostaddr.split(',');
        QCOMPARE(addresses.size(), local.host.split(',').size());
        QVERIFY2(addresses.contains("127.0.0.1") || addresses.contains("::1"), local.hostaddr.constData());
        const db::pg::ConnectKeywords k = db::pg::connectKeywords(u"host=localhost port=5 dbname=d"_s, {}, local);
        QCOMPARE(k.value("host"), local.host);
        QCOMPARE(k.value("hostaddr"), local.hostaddr);
        // A socket folder, or addresses given: nothing to look up.
        QVERIFY(db::pg::lookUpHosts(u"host=/tmp dbname=d"_s).isEmpty());
        QVERIFY(db::pg::lookUpHosts(u"host=db.example hostaddr=192.0.2.1 dbname=d"_s).isEmpty());
        // A name that does not exist: said as libpq says it.
        const HostAddresses none = db::pg::lookUpHosts(u"host=no-such-host.invalid dbname=d"_s);
        QVERIFY(none.isEmpty());
        QVERIFY2(none.error.contains(u"could not translate host name \"no-such-host.invalid\""_s), qPrintable(none.error));

        // A real connection by name: the cluster listens on 127.0.0.1 only,
        // so libpq goes on from an address that refuses to the next.
        pgtest::Database database;
        const QString role = database.name() + u"_named"_s;
        pgtest::adminExec(u"CREATE ROLE \"%1\" LOGIN PASSWORD 'p'"_s.arg(role));
        const int port = pgtest::clusterConninfo().section(u"port="_s, 1).section(u' ', 0, 0).toInt();
        const db::pg::ConnPtr conn = db::pg::connectWithLogin(
            u"host=localhost port=%1 dbname=%2 user=%3 password=p sslmode=disable"_s.arg(port).arg(database.name(), role));
        QCOMPARE(PQstatus(conn.get()), CONNECTION_OK);
        QCOMPARE(QByteArray(PQhost(conn.get())), QByteArray("localhost"));
        QCOMPARE(QByteArray(PQhostaddr(conn.get())), QByteArray("127.0.0.1"));
        QCOMPARE(QByteArray(PQparameterStatus(conn.get(), "client_encoding")), QByteArray("UTF8"));
        QCOMPARE(QByteArray(PQparameterStatus(conn.get(), "DateStyle")), QByteArray("ISO, YMD"));
    }
};

QTEST_MAIN(TestPgEngine)
#include "test_pg_engine.moc"
