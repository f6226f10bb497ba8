// Following the server: the listening connection that the server ends
// (pg_terminate_backend) comes back and loses no change made meanwhile; so
// does one that a restarted server ended, also when the password was typed
// at start-up; a change of others that comes while the desk's own statement
// waits for the server is read once that statement is done; an older
// database gets the change notices from "vypusknik-store upgrade".
#include "db/connection.h"
#include "db/dataset.h"
#include "db/errors.h"
#include "db/postgres/pg_store.h"
#include "db/store_follower.h"
#include "pg_server.h"
#include "store_making/store_maker.h"

#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 20000; // a bound for a loaded machine, never a pause
// A listener that lost its server tries again after pauses of up to 5 s.
constexpr int kReconnectWaitMs = 30000;

qint64 scalar(db::Store &store, const QString &sql)
{
    auto stmt = store.prepare(sql);
    stmt->execute();
    return stmt->next() ? stmt->value(0).toLongLong() : -1;
}

const QString kCountTriggers =
    u"SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal "
    u"AND tgname IN ('vypusknik_inserted', 'vypusknik_updated', 'vypusknik_deleted')"_s;

struct Desk {
    db::Connection conn;
    db::Table cities;
    explicit Desk(const QString &locator) : conn(u"desk"_s, locator), cities(u"ADOTablegor"_s, &conn, u"Город"_s)
    {
        cities.open();
    }
    // The server process of the desk's listening connection; 0: none.
    int listenerPid() const
    {
        auto *store = dynamic_cast<db::pg::PgStore *>(conn.store());
        return store ? store->listenerBackendPid() : 0;
    }
    QString name(int recNo) { return cities.valueAt(recNo, cities.fieldByName(u"Наименование"_s)).toString(); }
};

// Another desk's connection that runs its statements plainly (libpq waits,
// the program's event loop does not run meanwhile).
class OtherDesk {
public:
    explicit OtherDesk(const QString &locator) : m_conn(PQconnectdb(locator.toUtf8().constData())) {}
    ~OtherDesk() { PQfinish(m_conn); }
    OtherDesk(const OtherDesk &) = delete;
    OtherDesk &operator=(const OtherDesk &) = delete;
    bool exec(const QString &sql)
    {
        PGresult *res = PQexec(m_conn, sql.toUtf8().constData());
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
        return ok;
    }

private:
    PGconn *m_conn;
};

} // namespace

class TestPgLive : public QObject {
    Q_OBJECT
private slots:
    // The server ends the listening connection; a change committed before
    // the program notices reaches the dataset all the same, through the
    // new connection's re-read.
    void aLostListenerLosesNothing()
    {
        pgtest::Database database;
        store::createEmpty(database.locator());
        auto other = database.open();
        other->exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Архангельск'), ('Брянск')"_s);
        Desk desk(database.locator());
        QVERIFY(desk.conn.followStore());
        QTRY_VERIFY_WITH_TIMEOUT(desk.listenerPid() != 0, kWaitMs);
        const int before = desk.listenerPid();

        // Twice: a listener made again can be lost again.
        for (const QString &name : {u"Брянск-2"_s, u"Брянск-3"_s}) {
            const int pid = desk.listenerPid();
            pgtest::adminExec(u"SELECT pg_terminate_backend(%1)"_s.arg(pid));
            // Nobody listens for this notice until the listener is back.
            other->exec(u"UPDATE \"Город\" SET \"Наименование\" = ? WHERE \"Код\" = 2"_s, {name});
            QTRY_COMPARE_WITH_TIMEOUT(desk.name(1), name, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(desk.listenerPid() != 0 && desk.listenerPid() != pid, kWaitMs);
        }
        QVERIFY(desk.listenerPid() != before);
        QCOMPARE(desk.cities.recordCount(), 2);

        // And the notices of the new connection arrive as before.
        other->exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Владимир')"_s);
        QTRY_COMPARE_WITH_TIMEOUT(desk.cities.recordCount(), 3, kWaitMs);
    }

    // The desk posts an edit that waits for a row another desk holds; a
    // third desk adds a language meanwhile, whose notice arrives while the
    // post waits. The language is read once the post is done.
    void aChangeThatComesDuringOwnStatementIsRead()
    {
        pgtest::Database database;
        store::createEmpty(database.locator());
        OtherDesk holder(database.locator());
        OtherDesk third(database.locator());
        QVERIFY(third.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Тверь')"_s));
        Desk desk(database.locator());
        db::Table languages(u"ADOTableyaz"_s, &desk.conn, u"Язык"_s);
        languages.open();
        QVERIFY(desk.conn.followStore());
        QTRY_VERIFY_WITH_TIMEOUT(desk.listenerPid() != 0, kWaitMs);
        QCOMPARE(languages.recordCount(), 0);

        QVERIFY(holder.exec(u"BEGIN"_s));
        QVERIFY(holder.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Тверь' WHERE \"Код\" = 1"_s));
        QVERIFY(third.exec(u"INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Английский')"_s));
        QTimer::singleShot(500, [&] { holder.exec(u"ROLLBACK"_s); });
        desk.cities.edit();
        desk.cities.setFieldValue(desk.cities.fieldByName(u"Наименование"_s), u"Ржев"_s);
        desk.cities.post();
        QCOMPARE(desk.name(0), u"Ржев"_s);
        QTRY_COMPARE_WITH_TIMEOUT(languages.recordCount(), 1, kWaitMs);
    }

    // The server is restarted (its sessions told and ended) while the desk
    // edits a city: the desk listens again, reads what others stored
    // meanwhile, and the post stores the edit once.
    void aRestartedServerIsFollowedAgain()
    {
        pgtest::PrivateCluster cluster;
        QVERIFY(cluster.isRunning());
        pgtest::Database database(cluster.dir());
        store::createEmpty(database.locator());
        QVERIFY(OtherDesk(database.locator()).exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Тверь')"_s));
        Desk desk(database.locator());
        db::Table languages(u"ADOTableyaz"_s, &desk.conn, u"Язык"_s);
        languages.open();
        QVERIFY(desk.conn.followStore());
        QTRY_VERIFY_WITH_TIMEOUT(desk.listenerPid() != 0, kWaitMs);
        const int pid = desk.listenerPid();
        desk.cities.edit();
        desk.cities.setFieldValue(desk.cities.fieldByName(u"Наименование"_s), u"Ржев"_s);

        QVERIFY(cluster.restart());
        {
            OtherDesk other(database.locator());
            QVERIFY(other.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Клин')"_s));
            QVERIFY(other.exec(u"INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Английский')"_s));
        }
        QTRY_COMPARE_WITH_TIMEOUT(languages.recordCount(), 1, kReconnectWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(desk.listenerPid() != 0 && desk.listenerPid() != pid, kWaitMs);
        QCOMPARE(desk.conn.follower()->lastFailure(), QString());
        // The city in edit was left alone; posted, it is stored once and the
        // desk catches up.
        QCOMPARE(desk.cities.state(), db::DatasetState::Edit);
        QCOMPARE(desk.cities.recordCount(), 1);
        desk.cities.post();
        QTRY_COMPARE_WITH_TIMEOUT(desk.cities.recordCount(), 2, kWaitMs);
        QCOMPARE(desk.name(0), u"Ржев"_s);
        QCOMPARE(desk.name(1), u"Клин"_s);
        auto other = database.open();
        QCOMPARE(scalar(*other, u"SELECT count(*) FROM \"Город\""_s), 2);
    }

    // The server stopped at once (a crash, "pg_ctl -m immediate") and
    // started again: the desk says once that it cannot follow, tries again
    // by itself, and follows again soon after the server takes connections,
    // showing what others stored meanwhile, without any action of the user.
    void followingResumesSoonAfterAnImmediateRestart()
    {
        pgtest::PrivateCluster cluster;
        QVERIFY(cluster.isRunning());
        pgtest::Database database(cluster.dir());
        store::createEmpty(database.locator());
        Desk desk(database.locator());
        QVERIFY(desk.conn.followStore());
        QTRY_VERIFY_WITH_TIMEOUT(desk.listenerPid() != 0, kWaitMs);
        const int pid = desk.listenerPid();
        QSignalSpy trouble(desk.conn.follower(), &db::StoreFollower::troubleChanged);

        QVERIFY(cluster.halt());
        QTRY_VERIFY_WITH_TIMEOUT(!trouble.isEmpty(), kWaitMs);
        QVERIFY(!trouble.first().at(0).toString().isEmpty());
        QVERIFY(cluster.resume());
        QElapsedTimer sinceReady;
        sinceReady.start();
        QVERIFY(OtherDesk(database.locator()).exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Клин')"_s));
        QTRY_COMPARE_WITH_TIMEOUT(desk.cities.recordCount(), 1, kReconnectWaitMs);
        // How soon is a figure of the benchmark (pg_follow_resume_ms).
        qInfo("following resumed %lld ms after the server was ready", sinceReady.elapsed());
        QVERIFY(desk.listenerPid() != pid);
        // Said once, and taken back once following goes on.
        QCOMPARE(trouble.size(), 2);
        QCOMPARE(trouble.last().at(0).toString(), QString());
        QCOMPARE(desk.conn.follower()->trouble(), QString());
    }

    // A desk whose password was typed at start-up: the server goes away, an
    // action fails meanwhile (its session tried to connect again), the
    // server comes back. The desk listens again without the user doing
    // anything and shows what others store.
    void aTypedPasswordServesTheListenerAfterTheServerWasAway()
    {
        pgtest::PrivateCluster cluster;
        QVERIFY(cluster.isRunning());
        pgtest::Database database(cluster.dir());
        store::createEmpty(database.locator());
        const QString role = database.name() + u"_desk"_s;
        const QString password = u"desk-Пароль-1"_s;
        pgtest::adminExec(u"CREATE ROLE \"%1\" LOGIN PASSWORD '%2'"_s.arg(role, password), cluster.dir());
        database.open()->execScript(u"GRANT ALL ON ALL TABLES IN SCHEMA public TO \"%1\"; "
                                    u"GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO \"%1\""_s.arg(role));
        const QString port = pgtest::clusterConninfo(cluster.dir()).section(u"port="_s, 1).section(u' ', 0, 0);
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        int asked = 0;
        db::setPasswordPrompt([&](const QString &, const QString &, const QString &, const QString &) {
            ++asked;
            return std::optional<QString>(password);
        });
        Desk desk(u"host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=disable"_s.arg(port, database.name(), role));
        QCOMPARE(asked, 1);
        QVERIFY(desk.conn.followStore());
        QTRY_VERIFY_WITH_TIMEOUT(desk.listenerPid() != 0, kWaitMs);
        const int pid = desk.listenerPid();

        QVERIFY(cluster.halt());
        QVERIFY_THROWS_EXCEPTION(db::DbError, desk.cities.refresh());
        QVERIFY(cluster.resume());
        QTRY_VERIFY_WITH_TIMEOUT(desk.listenerPid() != 0 && desk.listenerPid() != pid, kReconnectWaitMs);
        QVERIFY(OtherDesk(database.locator()).exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Клин')"_s));
        QTRY_COMPARE_WITH_TIMEOUT(desk.cities.recordCount(), 1, kWaitMs);
        QCOMPARE(asked, 1);
    }
    void cleanup() { db::setPasswordPrompt(nullptr); }

    // A statement that changes many rows sends one notice for the whole
    // table; one that changes a few names their keys.
    void noticesNameKeysOrTheWholeTable()
    {
        pgtest::Database database;
        store::createEmpty(database.locator());
        auto other = database.open();
        // The payloads, read with a connection of the test's own.
        PGconn *conn = PQconnectdb(database.locator().toUtf8().constData());
        QCOMPARE(PQstatus(conn), CONNECTION_OK);
        PQclear(PQexec(conn, "LISTEN vypusknik_changes"));
        other->exec(u"INSERT INTO \"Город\" (\"Наименование\") SELECT 'Город ' || g FROM generate_series(1, 150) g"_s);
        other->exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Тверь' WHERE \"Код\" IN (3, 5)"_s);
        other->exec(u"DELETE FROM \"Город\" WHERE \"Код\" = 7"_s);
        // A statement collects what has arrived.
        PQclear(PQexec(conn, "SELECT 1"));
        QStringList payloads;
        while (PGnotify *n = PQnotifies(conn)) {
            payloads << QString::fromUtf8(n->extra);
            PQfreemem(n);
        }
        PQfinish(conn);
        QCOMPARE(payloads, (QStringList{u"Город|I|"_s, u"Город|U|3,5"_s, u"Город|D|7"_s}));
        db::StoreChange change;
        QVERIFY(db::pg::PgListener::parsePayload("Город|U|3,5", &change));
        QCOMPARE(change.table, u"Город"_s);
        QCOMPARE(change.keys, (QList<qint64>{3, 5}));
        QVERIFY(db::pg::PgListener::parsePayload("Город|I|", &change));
        QVERIFY(change.wholeTable());
        QVERIFY(!db::pg::PgListener::parsePayload("something else", &change));
    }

    // A database made before the change notices gets them from the store
    // tool, once; the tool run again changes nothing; desks then follow.
    void upgradeAddsTheNotices()
    {
        pgtest::Database database;
        {
            Q_INIT_RESOURCE(schema);
            QFile schema(u":/store/schema_pg.sql"_s);
            QVERIFY(schema.open(QIODevice::ReadOnly));
            database.open()->execScript(QString::fromUtf8(schema.readAll()));
        }
        auto other = database.open();
        QCOMPARE(scalar(*other, kCountTriggers), 0);

        auto run = [&](QString *out) {
            QProcess tool;
            tool.start(QString::fromUtf8(VYP_STORE_TOOL), {u"upgrade"_s, database.locator()});
            if (!tool.waitForFinished(60000))
                return -1;
            *out = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
            return tool.exitCode();
        };
        QString out;
        QCOMPARE(run(&out), 0);
        QVERIFY2(out.contains(u"добавлены уведомления об изменениях в 16 таблицах"_s), qPrintable(out));
        QCOMPARE(scalar(*other, kCountTriggers), 48);
        QCOMPARE(run(&out), 0);
        QVERIFY2(out.contains(u"на месте; ничего не изменено"_s), qPrintable(out));
        QCOMPARE(scalar(*other, kCountTriggers), 48);

        Desk desk(database.locator());
        QVERIFY(desk.conn.followStore());
        QTRY_VERIFY_WITH_TIMEOUT(desk.listenerPid() != 0, kWaitMs);
        other->exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Архангельск')"_s);
        QTRY_COMPARE_WITH_TIMEOUT(desk.cities.recordCount(), 1, kWaitMs);

        // A database without the program's tables is refused.
        pgtest::Database empty;
        QProcess tool;
        tool.start(QString::fromUtf8(VYP_STORE_TOOL), {u"upgrade"_s, empty.locator()});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(QString::fromUtf8(tool.readAllStandardError()).contains(u"нет таблиц программы"_s));
    }
};

QTEST_MAIN(TestPgLive)
#include "test_pg_live.moc"
