// The office's server on a bad day, through a relay on loopback between the
// program and the test cluster: a server that cannot be reached, one that
// answers late or not at all, a connection lost right after the server
// committed, a server restarted under the program, a following desk's
// background read that the server holds or cuts (the window goes on, no box,
// nothing typed lost, the read tried again by itself), and a
// BD.connection that holds no connection string. Each case checks what the user sees
// (boxes) and the rows in the store afterwards.
#include "pg_server.h"
#include "recording_reporter.h"
#include "tcp_relay.h"

#include "app/startup.h"
#include "app/main_window.h"
#include "directories/city_editor.h"
#include "data/datamodule.h"
#include "data/store_location.h"
#include "db/dataset.h"
#include "db/errors.h"
#include "db/postgres/pg_store.h"
#include "db/store_follower.h"
#include "controls/db_edit.h"
#include "controls/db_grid.h"
#include "graduates/graduate_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A database with the program's tables and one city, and a desk's role
// that logs in over TCP with a password.
struct Office {
    pgtest::Database database;
    QString role;
    QString password = u"desk-Пароль-1"_s;
    int serverPort = 0;

    explicit Office(bool withTables = true)
    {
        role = database.name() + u"_desk"_s;
        serverPort = pgtest::clusterConninfo().section(u"port="_s, 1).section(u' ', 0, 0).toInt();
        auto admin = database.open();
        if (withTables) {
            QFile schema(u":/store/schema_pg.sql"_s);
            if (!schema.open(QIODevice::ReadOnly))
                qFatal("the schema resource is missing");
            admin->execScript(QString::fromUtf8(schema.readAll()));
            admin->exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Тверь')"_s);
        }
        pgtest::adminExec(u"CREATE ROLE \"%1\" LOGIN PASSWORD '%2'"_s.arg(role, password));
        admin->execScript(u"GRANT ALL ON ALL TABLES IN SCHEMA public TO \"%1\"; "
                          u"GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO \"%1\""_s.arg(role));
    }

    // The desk's connection string to a port (the relay's, or another).
    QString through(int port, const QString &database = QString(), bool withPassword = true) const
    {
        return u"host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=disable gssencmode=disable%4"_s.arg(port)
            .arg(database.isEmpty() ? this->database.name() : database, role,
                 withPassword ? u" password='%1'"_s.arg(password) : QString());
    }

    QVariant scalar(const QString &sql, const QVariantList &params = {}) const
    {
        auto store = database.open();
        auto stmt = store->prepare(sql);
        for (int i = 0; i < params.size(); ++i)
            stmt->bind(i, params[i]);
        stmt->execute();
        return stmt->next() ? stmt->value(0) : QVariant();
    }

    // Ends the desk's sessions on the server, as a restart does.
    void terminateDesks() const
    {
        pgtest::adminExec(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '%1'"_s.arg(role));
    }
};

// The cities of a store through the engine, over a connection string.
constexpr bool kNewRecord = true;
constexpr bool kCurrentRecord = false;

struct Cities {
    db::Connection connection;
    db::Table table;
    explicit Cities(const QString &conninfo)
        : connection(u"ADOConnection1"_s, db::StoreTarget::server(conninfo)),
          table(u"ADOTablegor"_s, &connection, u"Город"_s)
    {
        table.open();
    }
    db::Field *name() const { return table.fieldByName(u"Наименование"_s); }
    // A new record, or the current one in edit, with this name typed.
    void type(bool insert, const QString &value)
    {
        if (insert)
            table.insert();
        else
            table.edit();
        table.setFieldValue(name(), value);
    }
};

// Runs an action as the program does: a failure is one box.
QStringList boxesOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const db::DbError &e) {
        return {e.message()};
    }
    return {};
}

} // namespace

class TestServerFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!pgtest::clusterConninfo().isEmpty());
        Q_INIT_RESOURCE(schema);
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        // Short waits, so that the cases take seconds.
        db::ServerTimeouts &t = db::serverTimeouts();
        t.connectSeconds = 3; // a loaded machine may take over a second to log in
        t.waitBoxMs = 300;
        t.cancelGraceMs = 700;
        t.keepaliveIdleSeconds = 1;
        t.keepaliveIntervalSeconds = 1;
        t.keepaliveCount = 2;
        t.tcpUserTimeoutMs = 3000;
        db::setServerWaitPrompt([this](const QString &server, std::function<void()> cancel) {
            return m_reporter.showServerWait(server, std::move(cancel));
        });
    }
    void init()
    {
        m_reporter.errors.clear();
        m_reporter.waits.clear();
        m_reporter.cancelWaits = false;
        db::setPasswordPrompt(nullptr);
    }

    void unreachableServerIsReportedOnce_data();
    void unreachableServerIsReportedOnce();
    void nextActionTriesAgainAndOpensWhatIsClosed();
    void connectionFileThatIsNoConnectionString_data();
    void connectionFileThatIsNoConnectionString();
    void databaseWithoutTables();
    void slowAnswerShowsWaitBox_data();
    void slowAnswerShowsWaitBox();
    void lostAnswerToCommit_data();
    void lostAnswerToCommit();
    void commitOutcomeUnknownUntilServerAnswers();
    void connectionLostBeforeCommit_data();
    void connectionLostBeforeCommit();
    void serverRestartUnderTheProgram();
    void typedPasswordServesTheReconnection();
    void aHeldBackgroundReadNeverEmptiesWhatIsShown();
    void typingDuringAHeldBackgroundReadLosesNothing();
    void aFailedRoundIsTriedAgainByItself();
    void startAgainstSilentServerShowsMainWindow();
    void openingAWindowTriesTheServerAgain();

private:
    RecordingReporter m_reporter;
};

void TestServerFaults::unreachableServerIsReportedOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("refused") << u"refused"_s;
    QTest::newRow("never answers") << u"silent"_s;
    QTest::newRow("no such database") << u"database"_s;
    QTest::newRow("wrong password") << u"password"_s;
    QTest::newRow("login given up") << u"login"_s;
}

void TestServerFaults::unreachableServerIsReportedOnce()
{
    QFETCH(QString, fault);
    Office office;
    TcpRelay silent(office.serverPort, TcpRelay::Mode::Silent);
    int port = office.serverPort;
    QString database = office.database.name();
    QString conninfo;
    int asked = 0;
    if (fault == u"refused"_s)
        port = TcpRelay::closedPort();
    if (fault == u"silent"_s)
        port = silent.port();
    if (fault == u"database"_s)
        database += u"_missing"_s;
    conninfo = office.through(port, database, fault != u"login"_s);
    if (fault == u"password"_s)
        conninfo.replace(office.password, u"wrong"_s);
    db::setPasswordPrompt([&](const QString &, const QString &, const QString &, const QString &) {
        ++asked;
        return std::optional<QString>();
    });

    // The program keeps running its event loop while it waits to connect.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);

    QStringList reports;
    QElapsedTimer clock;
    clock.start();
    TDataModule1 dm([&](const QString &m) { reports << m; }, db::StoreTarget::server(conninfo));
    const qint64 took = clock.elapsed();
    ticker.stop();
    if (fault == u"silent"_s) {
        QVERIFY2(took >= db::serverTimeouts().connectSeconds * 1000 - 100, qPrintable(QString::number(took)));
        QVERIFY2(ticks > 10, qPrintable(QString::number(ticks)));
    }

    QCOMPARE(reports.size(), 1);
    const QString &report = reports.first();
    QVERIFY2(report.contains(u"127.0.0.1:%1"_s.arg(port)) && report.contains(database)
                 && report.contains(u"BD.connection"_s),
             qPrintable(report));
    QVERIFY2(took < db::serverTimeouts().connectSeconds * 1000 + 2000, qPrintable(QString::number(took)));
    QCOMPARE(dm.ADOConnection1.openAttempts(), 1);
    QCOMPARE(asked, fault == u"login"_s ? 1 : 0);
    for (db::Dataset *ds : dm.datasetsInLoadOrder())
        QVERIFY2(!ds->isActive(), qPrintable(ds->name()));
}

void TestServerFaults::nextActionTriesAgainAndOpensWhatIsClosed()
{
    Office office;
    TcpRelay relay(office.serverPort);
    relay.setRefusing(true);
    QStringList reports;
    TDataModule1 dm([&](const QString &m) { reports << m; }, db::StoreTarget::server(office.through(relay.port())));
    QCOMPARE(reports.size(), 1);
    QVERIFY(!dm.ADOTablegor.isActive());

    // Opening a window while the server is still away: one more try, one box.
    dm.retryServer();
    QCOMPARE(reports.size(), 2);
    QVERIFY(!dm.ADOTablegor.isActive());

    // The server is back: a search opens its query and everything closed.
    relay.setRefusing(false);
    dm.ADOQuery1.close();
    dm.ADOQuery1.setSql(u"select * from Выпускник where Фамилия like ?"_s);
    dm.ADOQuery1.setParam(0, u"%"_s);
    QVERIFY(boxesOf([&] { dm.ADOQuery1.open(); }).isEmpty());
    QCOMPARE(reports.size(), 2);
    for (db::Dataset *ds : dm.datasetsInLoadOrder())
        QVERIFY2(ds->isActive(), qPrintable(ds->name()));
    QCOMPARE(dm.ADOTablegor.fieldByName(u"Наименование"_s)->asString(), u"Тверь"_s);
}

void TestServerFaults::connectionFileThatIsNoConnectionString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("words") << u"this is not a connection string\n"_s << 1;
    QTest::newRow("misspelt scheme") << u"# the office's server\npostgresq://srv/vyp\n"_s << 2;
    QTest::newRow("setting without a value") << u"host=127.0.0.1\nport=abc dbname\n"_s << 2;
}

void TestServerFaults::connectionFileThatIsNoConnectionString()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QTemporaryDir wd;
    QFile file(wd.filePath(u"BD.connection"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();

    const db::StoreTarget target = chooseStore(QDir(wd.path()));
    QVERIFY(target.isServer());
    QVERIFY2(target.problem.contains(file.fileName()) && target.problem.contains(u"строка %1"_s.arg(line))
                 && target.problem.contains(u"missing \"=\""_s),
             qPrintable(target.problem));

    QStringList reports;
    TDataModule1 dm([&](const QString &m) { reports << m; }, target);
    QCOMPARE(reports, QStringList{target.problem});
    QCOMPARE(dm.ADOConnection1.openAttempts(), 0);
    QVERIFY(!dm.ADOTablevbip.isActive());
}

void TestServerFaults::databaseWithoutTables()
{
    Office office(false);
    QStringList reports;
    TDataModule1 dm([&](const QString &m) { reports << m; }, db::StoreTarget::server(office.through(office.serverPort)));
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().contains(u"vypusknik-store create"_s) && reports.first().contains(office.database.name()),
             qPrintable(reports.first()));
    for (db::Dataset *ds : dm.datasetsInLoadOrder())
        QVERIFY(!ds->isActive());
}

void TestServerFaults::slowAnswerShowsWaitBox_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("locked"); // the row held by another desk, not the answers
    QTest::newRow("the answer comes") << false << false;
    QTest::newRow("Отмена") << true << false;
    QTest::newRow("row locked elsewhere, Отмена") << true << true;
}

void TestServerFaults::slowAnswerShowsWaitBox()
{
    QFETCH(bool, cancel);
    QFETCH(bool, locked);
    Office office;
    TcpRelay relay(office.serverPort);
    Cities cities(office.through(relay.port()));
    // Another desk holds the row: the server answers only when it lets go.
    std::unique_ptr<db::Store> otherDesk;
    if (locked) {
        otherDesk = office.database.open();
        otherDesk->savepoint(u"hold"_s);
        otherDesk->exec(u"UPDATE \"Город\" SET \"Наименование\" = \"Наименование\""_s);
    }
    m_reporter.cancelWaits = cancel;
    m_reporter.cancelAfterMs = 100;

    // The program keeps running its event loop while it waits.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);

    relay.setHold(!locked);
    if (!cancel)
        QTimer::singleShot(1200, [&] { relay.setHold(false); });
    cities.type(kCurrentRecord, u"Торжок"_s);
    QElapsedTimer clock;
    clock.start();
    const QStringList boxes = boxesOf([&] { cities.table.post(); });
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(m_reporter.waits.size(), 1);
    QVERIFY(m_reporter.waits.first().contains(office.database.name()));
    QVERIFY(ticks > 5);
    if (!cancel) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
        QCOMPARE(cities.table.state(), db::DatasetState::Browse);
        QCOMPARE(office.scalar(u"SELECT string_agg(\"Наименование\", ',') FROM \"Город\""_s), QVariant(u"Торжок"_s));
        return;
    }
    // Cancelled: one box, the record still in edit, nothing stored.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(u"отменён"_s), qPrintable(boxes.first()));
    QCOMPARE(cities.table.state(), db::DatasetState::Edit);
    QCOMPARE(cities.name()->asString(), u"Торжок"_s);
    QCOMPARE(office.scalar(u"SELECT string_agg(\"Наименование\", ',') FROM \"Город\""_s), QVariant(u"Тверь"_s));
    // The next post, with the server answering, stores it once.
    relay.setHold(false);
    if (otherDesk) {
        otherDesk->rollbackTo(u"hold"_s);
        otherDesk->release(u"hold"_s);
    }
    m_reporter.cancelWaits = false;
    QVERIFY(boxesOf([&] { cities.table.post(); }).isEmpty());
    QCOMPARE(office.scalar(u"SELECT string_agg(\"Наименование\", ',') FROM \"Город\""_s), QVariant(u"Торжок"_s));
}

void TestServerFaults::lostAnswerToCommit_data()
{
    QTest::addColumn<bool>("insert");
    QTest::newRow("new record") << true;
    QTest::newRow("changed record") << false;
}

void TestServerFaults::lostAnswerToCommit()
{
    QFETCH(bool, insert);
    Office office;
    TcpRelay relay(office.serverPort);
    Cities cities(office.through(relay.port()));
    cities.type(insert, u"Дубль"_s);
    relay.cutAfterCommandComplete("COMMIT");
    const QStringList boxes = boxesOf([&] { cities.table.post(); });
    QCOMPARE(relay.cuts(), 1);
    // The server committed: the post succeeded, without a box.
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
    QCOMPARE(cities.table.state(), db::DatasetState::Browse);
    QCOMPARE(office.scalar(u"SELECT count(*) FROM \"Город\" WHERE \"Наименование\" = 'Дубль'"_s), QVariant(qint64(1)));
    QCOMPARE(office.scalar(u"SELECT count(*) FROM \"Город\""_s), QVariant(qint64(insert ? 2 : 1)));
    const QVariant key = office.scalar(u"SELECT \"Код\" FROM \"Город\" WHERE \"Наименование\" = 'Дубль'"_s);
    QCOMPARE(cities.table.fieldByName(u"Код"_s)->value().toLongLong(), key.toLongLong());
    QCOMPARE(cities.name()->asString(), u"Дубль"_s);
    // And the program goes on on a new connection.
    QVERIFY(boxesOf([&] { cities.table.refresh(); }).isEmpty());
    QCOMPARE(cities.table.recordCount(), insert ? 2 : 1);
}

void TestServerFaults::commitOutcomeUnknownUntilServerAnswers()
{
    Office office;
    TcpRelay relay(office.serverPort);
    Cities cities(office.through(relay.port()));
    cities.type(kNewRecord, u"Дубль"_s);
    // The answer to COMMIT is lost and the server cannot be asked.
    relay.cutAfterCommandComplete("COMMIT");
    relay.setRefusing(true);
    QStringList boxes = boxesOf([&] { cities.table.post(); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(u"неизвестно"_s), qPrintable(boxes.first()));
    QCOMPARE(cities.table.state(), db::DatasetState::Insert);
    // Posting again while the server is still away sends nothing.
    boxes = boxesOf([&] { cities.table.post(); });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(cities.table.state(), db::DatasetState::Insert);
    QCOMPARE(office.scalar(u"SELECT count(*) FROM \"Город\" WHERE \"Наименование\" = 'Дубль'"_s), QVariant(qint64(1)));

    // Back: the next post finds the row stored and does not store it twice.
    relay.setRefusing(false);
    boxes = boxesOf([&] { cities.table.post(); });
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
    QCOMPARE(cities.table.state(), db::DatasetState::Browse);
    QCOMPARE(office.scalar(u"SELECT count(*) FROM \"Город\" WHERE \"Наименование\" = 'Дубль'"_s), QVariant(qint64(1)));
    QCOMPARE(cities.table.fieldByName(u"Код"_s)->value(),
             office.scalar(u"SELECT \"Код\" FROM \"Город\" WHERE \"Наименование\" = 'Дубль'"_s));
}

void TestServerFaults::connectionLostBeforeCommit_data()
{
    QTest::addColumn<bool>("insert");
    QTest::newRow("new record") << true;
    QTest::newRow("changed record") << false;
}

// The connection drops as the row is sent, before any COMMIT: nothing was
// stored, the post fails once and the record stays for another try, which
// stores it once.
void TestServerFaults::connectionLostBeforeCommit()
{
    QFETCH(bool, insert);
    Office office;
    TcpRelay relay(office.serverPort);
    Cities cities(office.through(relay.port()));
    cities.type(insert, u"Дубль"_s);
    relay.cutOnRequestContaining(insert ? "INSERT" : "UPDATE");
    const QStringList boxes = boxesOf([&] { cities.table.post(); });
    QCOMPARE(relay.cuts(), 1);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(u"потеряно"_s), qPrintable(boxes.first()));
    QCOMPARE(cities.table.state(), insert ? db::DatasetState::Insert : db::DatasetState::Edit);
    QCOMPARE(cities.name()->asString(), u"Дубль"_s);
    QCOMPARE(office.scalar(u"SELECT count(*) FROM \"Город\" WHERE \"Наименование\" = 'Дубль'"_s), QVariant(qint64(0)));

    QVERIFY(boxesOf([&] { cities.table.post(); }).isEmpty());
    QCOMPARE(cities.table.state(), db::DatasetState::Browse);
    QCOMPARE(office.scalar(u"SELECT count(*) FROM \"Город\" WHERE \"Наименование\" = 'Дубль'"_s), QVariant(qint64(1)));
    QCOMPARE(office.scalar(u"SELECT count(*) FROM \"Город\""_s), QVariant(qint64(insert ? 2 : 1)));
}

void TestServerFaults::serverRestartUnderTheProgram()
{
    Office office;
    TcpRelay relay(office.serverPort);
    Cities cities(office.through(relay.port()));

    // The sessions were ended: the next read and the next post reconnect.
    office.terminateDesks();
    QTest::qWait(200);
    QVERIFY(boxesOf([&] { cities.table.refresh(); }).isEmpty());
    office.terminateDesks();
    QTest::qWait(200);
    cities.type(kCurrentRecord, u"Ржев"_s);
    QVERIFY(boxesOf([&] { cities.table.post(); }).isEmpty());
    QCOMPARE(office.scalar(u"SELECT string_agg(\"Наименование\", ',') FROM \"Город\""_s), QVariant(u"Ржев"_s));

    // The connection drops as a read is sent: it is sent again once.
    office.scalar(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Клин') RETURNING 1"_s);
    relay.cutOnNextRequest();
    QVERIFY(boxesOf([&] { cities.table.refresh(); }).isEmpty());
    QCOMPARE(relay.cuts(), 1);
    QCOMPARE(cities.table.recordCount(), 2);

    // It drops as a post begins: nothing of it reached the server, it goes on.
    cities.type(kCurrentRecord, u"Клин-2"_s);
    relay.cutOnNextRequest();
    QVERIFY(boxesOf([&] { cities.table.post(); }).isEmpty());
    QCOMPARE(relay.cuts(), 2);
    QCOMPARE(office.scalar(u"SELECT count(*) FROM \"Город\""_s), QVariant(qint64(2)));
}

void TestServerFaults::typedPasswordServesTheReconnection()
{
    Office office;
    int asked = 0;
    db::setPasswordPrompt([&](const QString &, const QString &, const QString &, const QString &) {
        ++asked;
        return std::optional<QString>(office.password);
    });
    Cities cities(office.through(office.serverPort, QString(), false));
    QCOMPARE(asked, 1);
    office.terminateDesks();
    QTest::qWait(200);
    QVERIFY(boxesOf([&] { cities.table.refresh(); }).isEmpty());
    QCOMPARE(asked, 1);
    QCOMPARE(cities.table.recordCount(), 1);
}

// A desk that follows the store reads its tables again in the background;
// the server stops answering and the user presses "Отмена" in the wait box,
// which gives the connection up: the round ends there, rather than each
// table left trying to connect again (the window taking no input
// meanwhile). Once the server answers, the next round reads everything.
// Waits until the desk's listening connection is there.
bool listening(db::Connection &connection)
{
    auto *store = dynamic_cast<db::pg::PgStore *>(connection.store());
    return store && store->listenerBackendPid() != 0;
}

void TestServerFaults::aHeldBackgroundReadNeverEmptiesWhatIsShown()
{
    Office office;
    TcpRelay relay(office.serverPort);
    Cities cities(office.through(relay.port()));
    db::DataSource source(u"DataSourcegor"_s, &cities.table);
    DBGrid grid;
    grid.setDataSource(&source);
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(cities.connection.followStore());
    QTRY_VERIFY_WITH_TIMEOUT(listening(cities.connection), 10000);
    db::StoreFollower *follower = cities.connection.follower();

    relay.setHold(true);
    office.scalar(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Ржев') RETURNING 1"_s);
    // As after the listener came back: every table is read again, whole.
    follower->storeChanged({db::StoreChange{}});
    // The server holds its answer; the window goes on, each turn the grid
    // paints the rows it shows, and they are whole: the rows as they were
    // until the new ones are complete, then those.
    int turns = 0;
    bool whole = true;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        ++turns;
        const int shown = cities.table.recordCount();
        whole = whole && grid.model()->rowCount() == shown && (shown == 1 || shown == 2)
            && cities.table.valueAt(0, cities.name()).toString() == u"Тверь"_s
            && (shown == 1 || cities.table.valueAt(1, cities.name()).toString() == u"Ржев"_s);
        grid.grab();
    });
    turn.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(turns >= 50, 20000);
    QVERIFY(whole);
    QCOMPARE(cities.table.recordCount(), 1);
    QCOMPARE(m_reporter.waits.size(), 0);

    relay.setHold(false);
    QTRY_COMPARE_WITH_TIMEOUT(cities.table.recordCount(), 2, 10000);
    QCOMPARE(grid.model()->rowCount(), 2);
    QVERIFY(whole);
    QCOMPARE(m_reporter.waits.size(), 0);
    QVERIFY2(m_reporter.errors.isEmpty(), qPrintable(m_reporter.errors.join(u'\n')));
}

void TestServerFaults::typingDuringAHeldBackgroundReadLosesNothing()
{
    Office office;
    office.scalar(u"INSERT INTO \"Специальность\" VALUES (230103, 'Программирование') RETURNING 1"_s);
    office.scalar(u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Специальность\") "
                  u"VALUES ('Иванов', 'Иван', 230103) RETURNING 1"_s);
    TcpRelay relay(office.serverPort);
    ReporterScope scope(&m_reporter);
    createProgramObjects(db::StoreTarget::server(office.through(relay.port())));
    Form11->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form11));
    QApplication::setActiveWindow(Form11);
    QTRY_VERIFY_WITH_TIMEOUT(listening(DataModule1->ADOConnection1), 10000);
    db::StoreFollower *follower = DataModule1->ADOConnection1.follower();

    // Another desk adds a city; its change meets a server that holds its answers.
    office.scalar(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Ржев') RETURNING 1"_s);
    relay.setHold(true);
    follower->storeChanged({db::StoreChange{}});
    DBEdit *surname = Form11->DBEdit1;
    surname->setFocus();
    QTest::keyClick(surname, Qt::Key_End);
    // The user types on, a letter every 20 ms.
    const QString typed = u"ский-Петровский"_s;
    int next = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (next < typed.size()) {
            const QChar ch = typed[next++];
            QTest::sendKeyEvent(QTest::Click, surname, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
        }
    });
    typist.start(20);
    QTRY_COMPARE_WITH_TIMEOUT(next, int(typed.size()), 20000);
    QCOMPARE(surname->text(), u"Иванов"_s + typed);
    QCOMPARE(m_reporter.waits.size(), 0);

    relay.setHold(false);
    QTRY_COMPARE_WITH_TIMEOUT(DataModule1->ADOTablegor.recordCount(), 2, 10000);
    QCOMPARE(surname->text(), u"Иванов"_s + typed);
    QCOMPARE(DataModule1->ADOTablevbip.state(), db::DatasetState::Edit);
    QCOMPARE(m_reporter.waits.size(), 0);
    QVERIFY2(m_reporter.errors.isEmpty(), qPrintable(m_reporter.errors.join(u'\n')));
    destroyProgramObjects();
}

void TestServerFaults::aFailedRoundIsTriedAgainByItself()
{
    Office office;
    TcpRelay relay(office.serverPort);
    Cities cities(office.through(relay.port()));
    db::Table languages(u"ADOTableyaz"_s, &cities.connection, u"Язык"_s);
    languages.open();
    QVERIFY(cities.connection.followStore());
    QTRY_VERIFY_WITH_TIMEOUT(listening(cities.connection), 10000);
    db::StoreFollower *follower = cities.connection.follower();

    // The round's read loses its connection, and for a while no new one
    // gets through.
    relay.setRefusing(true);
    relay.cutOnNextRequest();
    follower->storeChanged({db::StoreChange{}});
    QTRY_VERIFY_WITH_TIMEOUT(!follower->lastFailure().isEmpty(), 10000);
    // Meanwhile another desk adds a language: its notice goes to no one.
    office.scalar(u"INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Английский') RETURNING 1"_s);
    relay.setRefusing(false);
    QTRY_COMPARE_WITH_TIMEOUT(languages.recordCount(), 1, 15000);
    QCOMPARE(m_reporter.waits.size(), 0);
}

void TestServerFaults::startAgainstSilentServerShowsMainWindow()
{
    Office office;
    TcpRelay silent(office.serverPort, TcpRelay::Mode::Silent);
    ReporterScope scope(&m_reporter);
    QElapsedTimer clock;
    clock.start();
    createProgramObjects(db::StoreTarget::server(office.through(silent.port())));
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    const qint64 took = clock.elapsed();
    QVERIFY2(took < db::serverTimeouts().connectSeconds * 1000 + 2000, qPrintable(QString::number(took)));
    QCOMPARE(m_reporter.errors.size(), 1);
    destroyProgramObjects();
}

void TestServerFaults::openingAWindowTriesTheServerAgain()
{
    Office office;
    TcpRelay relay(office.serverPort);
    relay.setRefusing(true);
    ReporterScope scope(&m_reporter);
    createProgramObjects(db::StoreTarget::server(office.through(relay.port())));
    QCOMPARE(m_reporter.errors.size(), 1);
    QVERIFY(!DataModule1->ADOTablegor.isActive());
    relay.setRefusing(false);
    Form4->show();
    QCOMPARE(m_reporter.errors.size(), 1);
    for (db::Dataset *ds : DataModule1->datasetsInLoadOrder())
        QVERIFY2(ds->isActive(), qPrintable(ds->name()));
    Form4->hide();
    destroyProgramObjects();
}

QTEST_MAIN(TestServerFaults)
#include "test_server_faults.moc"
