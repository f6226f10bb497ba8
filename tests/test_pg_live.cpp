// Following the server: the listening connection that the server ends
// (pg_terminate_backend) comes back and loses no change made meanwhile; an
// older database gets the change notices from "vypusknik-store upgrade".
#include "db/connection.h"
#include "db/dataset.h"
#include "db/postgres/pg_store.h"
#include "db/store_follower.h"
#include "pg_server.h"
#include "store_making/store_maker.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 5000;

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
    db::pg::PgListener *listener() const
    {
        auto *store = dynamic_cast<db::pg::PgStore *>(conn.store());
        return store ? store->listener() : nullptr;
    }
    QString name(int recNo) { return cities.valueAt(recNo, cities.fieldByName(u"Наименование"_s)).toString(); }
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
        QVERIFY(desk.listener() && desk.listener()->isListening());
        const int before = desk.listener()->backendPid();
        QVERIFY(before != 0);

        // Twice: a listener made again can be lost again.
        for (const QString &name : {u"Брянск-2"_s, u"Брянск-3"_s}) {
            const int pid = desk.listener()->backendPid();
            pgtest::adminExec(u"SELECT pg_terminate_backend(%1)"_s.arg(pid));
            // The event loop has not run: nobody listens for this notice.
            other->exec(u"UPDATE \"Город\" SET \"Наименование\" = ? WHERE \"Код\" = 2"_s, {name});
            QTRY_COMPARE_WITH_TIMEOUT(desk.name(1), name, kWaitMs);
            QVERIFY(desk.listener()->isListening());
            QVERIFY(desk.listener()->backendPid() != pid);
        }
        QVERIFY(desk.listener()->backendPid() != before);
        QCOMPARE(desk.cities.recordCount(), 2);

        // And the notices of the new connection arrive as before.
        other->exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Владимир')"_s);
        QTRY_COMPARE_WITH_TIMEOUT(desk.cities.recordCount(), 3, kWaitMs);
    }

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
        QVERIFY2(out.contains(u"change notices added"_s), qPrintable(out));
        QCOMPARE(scalar(*other, kCountTriggers), 48);
        QCOMPARE(run(&out), 0);
        QVERIFY2(out.contains(u"in place; nothing changed"_s), qPrintable(out));
        QCOMPARE(scalar(*other, kCountTriggers), 48);

        Desk desk(database.locator());
        QVERIFY(desk.conn.followStore());
        other->exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Архангельск')"_s);
        QTRY_COMPARE_WITH_TIMEOUT(desk.cities.recordCount(), 1, kWaitMs);

        // A database without the program's tables is refused.
        pgtest::Database empty;
        QProcess tool;
        tool.start(QString::fromUtf8(VYP_STORE_TOOL), {u"upgrade"_s, empty.locator()});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(QString::fromUtf8(tool.readAllStandardError()).contains(u"lacks the program's tables"_s));
    }
};

QTEST_MAIN(TestPgLive)
#include "test_pg_live.moc"
