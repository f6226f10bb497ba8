// A desk whose server's answers are held back (a relay on loopback between
// the program and the test cluster) while others change the store: a
// re-read of a whole table that waits for the server never shows a grid
// emptied rows (the inspector paints the grid and checks the dataset at
// every turn of the event loop), and a delete whose outcome was not known,
// followed by a round that reads the rows again, never lets the next delete
// take the wrong record.
#include "controls/db_grid.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/store_follower.h"
#include "pg_server.h"
#include "store_fixture.h"
#include "tcp_relay.h"
#include "turn_inspector.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 10000;

// A database with the program's tables and a desk's role that logs in over
// TCP with a password (through the relay).
struct Office {
    pgtest::Database database;
    QString role;
    QString password = u"desk-Пароль-2"_s;
    int serverPort = 0;

    Office()
    {
        role = database.name() + u"_desk"_s;
        serverPort = pgtest::clusterConninfo().section(u"port="_s, 1).section(u' ', 0, 0).toInt();
        QFile schema(u":/store/schema_pg.sql"_s);
        if (!schema.open(QIODevice::ReadOnly))
            qFatal("the schema resource is missing");
        database.open()->execScript(QString::fromUtf8(schema.readAll()));
        pgtest::adminExec(u"CREATE ROLE \"%1\" LOGIN PASSWORD '%2'"_s.arg(role, password));
        database.open()->execScript(u"GRANT ALL ON ALL TABLES IN SCHEMA public TO \"%1\"; "
                                    u"GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO \"%1\""_s.arg(role));
    }

    QString through(int port) const
    {
        return u"host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=disable gssencmode=disable password='%4'"_s
            .arg(port)
            .arg(database.name(), role, password);
    }

    void exec(const QString &sql) const { database.open()->exec(sql); }
    QVariant scalar(const QString &sql) const
    {
        auto store = database.open();
        auto stmt = store->prepare(sql);
        stmt->execute();
        return stmt->next() ? stmt->value(0) : QVariant();
    }
};

// One desk's table over the relay, shown in a grid, following the store.
struct Desk {
    db::Connection connection;
    db::Table table;
    db::DataSource source;
    DBGrid grid;
    Desk(const QString &conninfo, const QString &name, const QString &tableName)
        : connection(u"ADOConnection1"_s, db::StoreTarget::server(conninfo)),
          table(name, &connection, tableName),
          source(u"DataSource"_s + name, &table)
    {
        table.open();
        grid.setDataSource(&source);
        grid.resize(500, 300);
        grid.show();
    }
    db::StoreFollower &follower() { return *connection.follower(); }
    qint64 currentKey() const { return table.currentValue(table.fieldByName(u"Код"_s)).toLongLong(); }
};

} // namespace

class TestHeldAnswers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(!pgtest::clusterConninfo().isEmpty());
        Q_INIT_RESOURCE(schema);
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        db::ServerTimeouts &t = db::serverTimeouts();
        t.connectSeconds = 3;
        t.waitBoxMs = 300;
        db::setServerWaitPrompt([this](const QString &, std::function<void()>) {
            ++m_waits;
            if (m_onWait)
                std::exchange(m_onWait, nullptr)();
            return std::function<void()>([] {});
        });
    }
    void init()
    {
        m_waits = 0;
        m_onWait = nullptr;
    }

    // The specialties (whose key is typed in, so a round reads the whole
    // table at once) read again while the server holds its answer: every
    // turn of the event loop meanwhile shows the rows as they were, and the
    // rows as they are come in one step.
    void aWholeTableReadAgainUnderAHeldAnswer()
    {
        Office office;
        office.exec(u"INSERT INTO \"Специальность\" VALUES (230103, 'Программирование'), (80114, 'Бухгалтерия'), "
                    u"(100801, 'Товароведение')"_s);
        TcpRelay relay(office.serverPort);
        Desk desk(office.through(relay.port()), u"ADOTablespec"_s, u"Специальность"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&desk.grid));
        QVERIFY(desk.connection.followStore());
        desk.table.locate(u"Код"_s, 80114);
        TurnInspector inspector(std::vector<TurnInspector::Watched>{{&desk.table, {}}});
        inspector.start();
        QSignalSpy applied(&desk.follower(), &db::StoreFollower::applied);

        office.exec(u"UPDATE \"Специальность\" SET \"Наименование\" = 'Бухучёт' WHERE \"Код\" = 80114"_s);
        // The server holds its answer for two seconds; the round reads on
        // the following thread, so the event loop turns meanwhile and no
        // wait box shows.
        relay.setHold(true);
        const int turnsBefore = inspector.turns;
        m_onWait = [&] { relay.setHold(false); };
        QTimer::singleShot(2000, &desk.grid, [&] { relay.setHold(false); });
        desk.follower().storeChanged({db::StoreChange{u"Специальность"_s, {}}});
        QTRY_VERIFY_WITH_TIMEOUT(!applied.isEmpty(), kWaitMs);
        QVERIFY(inspector.turns > turnsBefore);
        QCOMPARE(m_waits, 0);
        // (A table without an automatic key keeps no order on a server.)
        QStringList names = shownColumn(desk.table, u"Наименование"_s);
        names.sort();
        QCOMPARE(names, (QStringList{u"Бухучёт"_s, u"Программирование"_s, u"Товароведение"_s}));
        QCOMPARE(desk.currentKey(), 80114);

        // And a refresh the user asks for under a held answer.
        office.exec(u"DELETE FROM \"Специальность\" WHERE \"Код\" = 230103"_s);
        relay.setHold(true);
        // The answer comes once the wait box shows.
        m_onWait = [&] { relay.setHold(false); };
        desk.table.refresh();
        QCOMPARE(m_waits, 1);
        names = shownColumn(desk.table, u"Наименование"_s);
        names.sort();
        QCOMPARE(names, (QStringList{u"Бухучёт"_s, u"Товароведение"_s}));
        QCOMPARE(desk.currentKey(), 80114);
        QVERIFY2(inspector.faults.isEmpty(), qPrintable(inspector.faults.join(u'\n')));
    }

    // A delete whose commit went unanswered (the server cannot be asked),
    // then a round that reads the rows again (the deleted row gone, the
    // others in new places), then a delete of the record now current: that
    // record is deleted in the store, not only from the screen.
    void anUncertainDeleteThenARoundThenADelete()
    {
        Office office;
        office.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Тверь'), ('Углич'), ('Ярославль'), "
                    u"('Кострома')"_s);
        TcpRelay relay(office.serverPort);
        Desk desk(office.through(relay.port()), u"ADOTablegor"_s, u"Город"_s);
        QVERIFY(desk.connection.followStore());
        TurnInspector inspector(std::vector<TurnInspector::Watched>{{&desk.table, {}}});
        inspector.start();
        QVERIFY(desk.table.locate(u"Код"_s, 2));

        relay.cutAfterCommandComplete("COMMIT");
        relay.setRefusing(true);
        const QString failure = storeFailureOf([&] { desk.table.remove(); });
        QVERIFY2(failure.contains(u"неизвестно"_s), qPrintable(failure));
        QCOMPARE(office.scalar(u"SELECT count(*) FROM \"Город\" WHERE \"Код\" = 2"_s).toLongLong(), 0);
        QCOMPARE(desk.table.recordCount(), 4);

        relay.setRefusing(false);
        // Anything may have changed (as after the listener connected again):
        // every row is read again. (A round the listener began before the
        // delete may still be applied first, with the rows it read then.)
        desk.follower().storeChanged({db::StoreChange{}});
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(desk.table, u"Наименование"_s),
                                  (QStringList{u"Тверь"_s, u"Ярославль"_s, u"Кострома"_s}), kWaitMs);
        QCOMPARE(desk.currentKey(), 3);

        const QString second = storeFailureOf([&] { desk.table.remove(); });
        QVERIFY2(second.isEmpty(), qPrintable(second));
        QCOMPARE(office.scalar(u"SELECT string_agg(\"Наименование\", ',' ORDER BY \"Код\") FROM \"Город\""_s)
                     .toString(),
                 u"Тверь,Кострома"_s);
        QCOMPARE(shownColumn(desk.table, u"Наименование"_s), (QStringList{u"Тверь"_s, u"Кострома"_s}));
        QVERIFY2(inspector.faults.isEmpty(), qPrintable(inspector.faults.join(u'\n')));
    }

private:
    int m_waits = 0;
    std::function<void()> m_onWait;
};

QTEST_MAIN(TestHeldAnswers)
#include "test_held_answers.moc"
