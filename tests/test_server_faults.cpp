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
#include "prompts/held_input.h"
#include "prompts/server_wait_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qpa/qwindowsysteminterface.h>

#include <utility>

#include <libpq-fe.h>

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

    // Ends the desk's sessions on the server, as a restart does, and waits
    // until they are gone (their sockets closed).
    void terminateDesks() const
    {
        pgtest::adminExec(
            u"SELECT pg_terminate_backend(pid, 20000) FROM pg_stat_activity WHERE usename = '%1'"_s.arg(role));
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

// A small cluster of a test's own: two connections for the desks, two
// more for the administrator; the program's tables and a desk's role.
struct SmallServer {
    pgtest::PrivateCluster cluster = startSmall();
    pgtest::Database database{cluster.dir()};
    int port = 0;
    QString desk;          // the desk's connection string
    QString administrator; // the superuser's
    // Connections held by others.
    std::vector<std::unique_ptr<PGconn, void (*)(PGconn *)>> others;

    static pgtest::PrivateCluster startSmall()
    {
        qputenv("VYP_PG_SERVER_OPTIONS", "-c max_connections=4 -c superuser_reserved_connections=2");
        auto unset = qScopeGuard([] { qunsetenv("VYP_PG_SERVER_OPTIONS"); });
        return pgtest::PrivateCluster();
    }
    SmallServer()
    {
        {
            auto admin = database.open();
            QFile schema(u":/store/schema_pg.sql"_s);
            if (!schema.open(QIODevice::ReadOnly))
                qFatal("the schema resource is missing");
            admin->execScript(QString::fromUtf8(schema.readAll()));
        }
        const QString role = database.name() + u"_desk"_s;
        pgtest::adminExec(u"CREATE ROLE \"%1\" LOGIN PASSWORD 'p'"_s.arg(role), cluster.dir());
        {
            auto admin = database.open();
            admin->execScript(u"GRANT ALL ON ALL TABLES IN SCHEMA public TO \"%1\"; "
                              u"GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO \"%1\""_s.arg(role));
        }
        port = pgtest::clusterConninfo(cluster.dir()).section(u"port="_s, 1).section(u' ', 0, 0).toInt();
        desk = u"host=127.0.0.1 port=%1 dbname=%2 user=%3 password=p sslmode=disable"_s.arg(port).arg(
            database.name(), role);
        administrator = pgtest::clusterConninfo(cluster.dir()) + u" dbname=postgres"_s;
    }
    // Holds a connection as another desk would; whether it was made.
    bool hold(const QString &conninfo)
    {
        others.emplace_back(PQconnectdb(conninfo.toUtf8().constData()), PQfinish);
        return PQstatus(others.back().get()) == CONNECTION_OK;
    }
};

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
    void programsSideCutInTheMiddleOfAPost_data();
    void programsSideCutInTheMiddleOfAPost();
    void changedPasswordAsksOnceAndKeepsTheEdit_data();
    void changedPasswordAsksOnceAndKeepsTheEdit();
    void fullServerIsNamedAsSuch();
    void followingResumesWhenASlotFrees();
    void typedLettersOutliveAHeldStatement();
    void serverErrorsFollowTheProgramsSentence();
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
    QVERIFY(boxesOf([&] { cities.table.refresh(); }).isEmpty());
    office.terminateDesks();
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

void TestServerFaults::programsSideCutInTheMiddleOfAPost_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QByteArray>("cutAt");
    QTest::newRow("new record, COMMIT swallowed") << true << QByteArray("COMMIT");
    QTest::newRow("changed record, COMMIT swallowed") << false << QByteArray("COMMIT");
    QTest::newRow("changed record, cut before COMMIT") << false << QByteArray("pg_current_xact_id");
}

// Only the program's side of the line goes (a cable pulled at the desk):
// the server never sees it go and keeps the transaction open, holding its
// row. The new connection ends that transaction: the post fails at once
// (nothing stored), the next read is answered at once, and the next post
// stores the record once without waiting for the row.
void TestServerFaults::programsSideCutInTheMiddleOfAPost()
{
    QFETCH(bool, insert);
    QFETCH(QByteArray, cutAt);
    Office office;
    TcpRelay relay(office.serverPort);
    Cities cities(office.through(relay.port()));
    // A statement left waiting for a held row would show the wait box: it
    // is counted (and cancelled, so that the case ends).
    m_reporter.cancelWaits = true;
    m_reporter.cancelAfterMs = 100;
    const QString countDubl = u"SELECT count(*) FROM \"Город\" WHERE \"Наименование\" = 'Дубль'"_s;
    const QString openTransactions =
        u"SELECT count(*) FROM pg_stat_activity WHERE usename = ? AND xact_start IS NOT NULL"_s;

    cities.type(insert, u"Дубль"_s);
    relay.cutClientOnRequestContaining(cutAt);
    QElapsedTimer clock;
    clock.start();
    QStringList boxes = boxesOf([&] { cities.table.post(); });
    const qint64 postTook = clock.elapsed();
    QCOMPARE(relay.cuts(), 1);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(u"потеряно"_s) && !boxes.first().contains(u"неизвестно"_s),
             qPrintable(boxes.first()));
    QCOMPARE(cities.table.state(), insert ? db::DatasetState::Insert : db::DatasetState::Edit);
    QCOMPARE(cities.name()->asString(), u"Дубль"_s);
    QCOMPARE(office.scalar(countDubl), QVariant(qint64(0)));
    QVERIFY2(postTook < 5000, qPrintable(QString::number(postTook)));
    if (cutAt == "COMMIT") // settled with the post itself
        QCOMPARE(office.scalar(openTransactions, {office.role}), QVariant(qint64(0)));

    // The next read is answered at once (it settles nothing).
    db::Table languages(u"ADOTableyaz"_s, &cities.connection, u"Язык"_s);
    clock.restart();
    QVERIFY(boxesOf([&] { languages.open(); }).isEmpty());
    const qint64 readTook = clock.elapsed();
    QVERIFY(languages.isActive());
    QVERIFY2(readTook < 1000, qPrintable(QString::number(readTook)));

    // The next post ends what the server still held first, and stores the
    // record once, without a wait.
    boxes = boxesOf([&] { cities.table.post(); });
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
    QCOMPARE(m_reporter.waits.size(), 0);
    QCOMPARE(cities.table.state(), db::DatasetState::Browse);
    QCOMPARE(office.scalar(countDubl), QVariant(qint64(1)));
    QCOMPARE(office.scalar(u"SELECT count(*) FROM \"Город\""_s), QVariant(qint64(insert ? 2 : 1)));
    QCOMPARE(office.scalar(openTransactions, {office.role}), QVariant(qint64(0)));
}

void TestServerFaults::changedPasswordAsksOnceAndKeepsTheEdit_data()
{
    QTest::addColumn<bool>("cancelFirst");
    QTest::newRow("the new password typed") << false;
    QTest::newRow("the login cancelled, then typed") << true;
}

// The administrator changes the desk's password and restarts the server
// while the desk runs: the user's next action asks for the password once,
// naming the server and the database, and the record in edit is posted
// after the login; a cancelled login leaves it in edit.
void TestServerFaults::changedPasswordAsksOnceAndKeepsTheEdit()
{
    QFETCH(bool, cancelFirst);
    Office office;
    const QString newPassword = u"новый-Пароль-2"_s;
    QStringList asked; // "server|database|message"
    db::setPasswordPrompt([&](const QString &server, const QString &database, const QString &, const QString &message) {
        asked << server + u'|' + database + u'|' + message;
        if (cancelFirst && asked.size() == 1)
            return std::optional<QString>();
        return std::optional<QString>(newPassword);
    });
    Cities cities(office.through(office.serverPort));
    QVERIFY(asked.isEmpty());
    auto *store = dynamic_cast<db::pg::PgStore *>(cities.connection.store());
    QVERIFY(store);
    QSignalSpy reconnected(&store->sessionEvents(), &db::pg::SessionEvents::reconnected);
    QVERIFY(cities.connection.followStore());
    db::StoreFollower *follower = cities.connection.follower();
    QTRY_VERIFY_WITH_TIMEOUT(follower->isFollowing(), 10000);
    const QStringList refusedLogin{u"password authentication failed"_s, u"\"%1\""_s.arg(office.role)};

    const QString desks = u"SELECT count(*) FROM pg_stat_activity WHERE usename = ?"_s;
    pgtest::adminExec(u"ALTER ROLE \"%1\" PASSWORD '%2'"_s.arg(office.role, newPassword));
    office.terminateDesks(); // as a restart does
    QTRY_COMPARE(office.scalar(desks, {office.role}), QVariant(qint64(0)));
    // The following connection tries once, is refused, says so, and tries
    // no more with that password however often it comes round.
    QTRY_VERIFY_WITH_TIMEOUT(follower->trouble().contains(u"не принял вход"_s), 10000);
    const int tries = follower->connectTries();
    QTRY_VERIFY_WITH_TIMEOUT(follower->connectTries() >= tries + 4, 20000);
    QCOMPARE(pgtest::serverLogLines(refusedLogin), 1);
    QVERIFY(!follower->isFollowing());
    // Meanwhile another desk adds a city: no notice reaches this desk.
    office.scalar(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Торжок') RETURNING 1"_s);
    cities.type(kCurrentRecord, u"Ржев"_s);
    QStringList boxes = boxesOf([&] { cities.table.post(); });
    QCOMPARE(asked.size(), 1);
    const QString where = u"127.0.0.1:%1|%2|"_s.arg(office.serverPort).arg(office.database.name());
    QVERIFY2(asked.first().startsWith(where) && asked.first().contains(u"password authentication failed"_s),
             qPrintable(asked.first()));
    if (cancelFirst) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(reconnected.size(), 0);
        QCOMPARE(cities.table.state(), db::DatasetState::Edit);
        QCOMPARE(cities.name()->asString(), u"Ржев"_s);
        QCOMPARE(office.scalar(u"SELECT string_agg(\"Наименование\", ',' ORDER BY \"Код\") FROM \"Город\""_s),
                 QVariant(u"Тверь,Торжок"_s));
        boxes = boxesOf([&] { cities.table.post(); });
        QCOMPARE(asked.size(), 2);
    }
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
    QCOMPARE(reconnected.size(), 1);
    QCOMPARE(cities.table.state(), db::DatasetState::Browse);
    QCOMPARE(office.scalar(u"SELECT string_agg(\"Наименование\", ',' ORDER BY \"Код\") FROM \"Город\""_s),
             QVariant(u"Ржев,Торжок"_s));
    // The login wakes the following connection, which logs in with the
    // new password and reads what it missed; the session's own tries with
    // the old password were the only other refusals.
    QTRY_VERIFY_WITH_TIMEOUT(follower->isFollowing(), 10000);
    QVERIFY(follower->trouble().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(cities.table.recordCount(), 2, 10000);
    QCOMPARE(pgtest::serverLogLines(refusedLogin), cancelFirst ? 3 : 2);

    // The new password serves the next reconnection without a question
    // (the following connection is back at once: only the ended ones count).
    const QVariant ended = office.scalar(u"SELECT now()"_s);
    office.terminateDesks();
    QTRY_COMPARE(office.scalar(desks + u" AND backend_start < ?"_s, {office.role, ended}), QVariant(qint64(0)));
    QVERIFY(boxesOf([&] { cities.table.refresh(); }).isEmpty());
    QCOMPARE(asked.size(), cancelFirst ? 2 : 1);
    QCOMPARE(reconnected.size(), 2);
}

// A server whose connections are all taken: the desk says so, names the
// server and the database, advises closing other desks or asking the
// administrator (no word of the file), and connects once one is free.
void TestServerFaults::fullServerIsNamedAsSuch()
{
    SmallServer server;
    QVERIFY(server.cluster.isRunning());
    const int port = server.port;
    const QString &desk = server.desk;
    const QString &administrator = server.administrator;
    pgtest::Database &database = server.database;

    // Other desks hold every connection the server gives desks.
    std::vector<std::unique_ptr<PGconn, void (*)(PGconn *)>> &others = server.others;
    auto hold = [&](const QString &conninfo) { return server.hold(conninfo); };
    QVERIFY(hold(desk));
    QVERIFY(hold(desk));

    QStringList reports;
    TDataModule1 dm([&](const QString &m) { reports << m; }, db::StoreTarget::server(desk));
    auto check = [&](const QString &serverWords) {
        const QString &report = reports.last();
        QVERIFY2(report.startsWith(u"На сервере нет свободных подключений"_s)
                     && report.contains(u"127.0.0.1:%1"_s.arg(port)) && report.contains(database.name())
                     && report.contains(u"других рабочих местах"_s) && report.contains(u"администратор"_s)
                     && !report.contains(u"BD.connection"_s) && report.contains(serverWords),
                 qPrintable(report));
    };
    QCOMPARE(reports.size(), 1);
    check(u"reserved"_s);
    QVERIFY(!dm.ADOTablegor.isActive());

    // Every connection taken, the administrator's too.
    QVERIFY(hold(administrator));
    QVERIFY(hold(administrator));
    dm.retryServer();
    QCOMPARE(reports.size(), 2);
    check(u"too many clients"_s);

    // Another desk closes: the next action connects and opens everything.
    others.clear();
    QTRY_VERIFY2_WITH_TIMEOUT((dm.retryServer(), dm.ADOTablegor.isActive()), qPrintable(reports.last()), 20000);
    for (int i = 2; i < reports.size(); ++i)
        QVERIFY2(reports[i].startsWith(u"На сервере нет свободных подключений"_s), qPrintable(reports[i]));
}

// A desk that got its session but no connection to follow others with (the
// server has no more for desks) says so once and keeps trying; once a
// connection is free it follows again and reads what it missed.
void TestServerFaults::followingResumesWhenASlotFrees()
{
    SmallServer server;
    QVERIFY(server.cluster.isRunning());
    QVERIFY(server.hold(server.desk)); // another desk
    m_reporter.notices.clear();
    m_reporter.noticesOpen = 0;
    ReporterScope scope(&m_reporter);
    createProgramObjects(db::StoreTarget::server(server.desk));
    auto end = qScopeGuard([] { destroyProgramObjects(); });
    QVERIFY2(m_reporter.errors.isEmpty(), qPrintable(m_reporter.errors.join(u'\n')));
    db::Table &cities = DataModule1->ADOTablegor;
    QVERIFY(cities.isActive());
    db::StoreFollower *follower = DataModule1->ADOConnection1.follower();
    QVERIFY(follower);
    QSignalSpy told(follower, &db::StoreFollower::troubleChanged);
    QTRY_COMPARE_WITH_TIMEOUT(m_reporter.notices.size(), 1, 10000);
    const QString notice = m_reporter.notices.first();
    QVERIFY2(notice.startsWith(u"Изменения других рабочих мест сейчас не видны"_s)
                 && notice.contains(u"На сервере нет свободных подключений"_s) && !notice.contains(u"BD.connection"_s),
             qPrintable(notice));
    const int tries = follower->connectTries();
    QTRY_VERIFY_WITH_TIMEOUT(follower->connectTries() >= tries + 3, 20000);
    QCOMPARE(m_reporter.notices.size(), 1); // said once
    QCOMPARE(m_reporter.noticesOpen, 1);
    QVERIFY(!follower->isFollowing());

    // Meanwhile another desk adds a city; then it closes.
    {
        auto admin = server.database.open();
        admin->exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Ржев')"_s);
    }
    server.others.clear();
    QTRY_VERIFY_WITH_TIMEOUT(follower->isFollowing(), 20000);
    QCOMPARE(m_reporter.noticesOpen, 0);
    QCOMPARE(m_reporter.notices.size(), 1);
    QVERIFY(!told.isEmpty() && told.last().first().toString().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(cities.recordCount(), 1, 10000);
    QCOMPARE(cities.fieldByName(u"Наименование"_s)->asString(), u"Ржев"_s);
    QVERIFY2(m_reporter.errors.isEmpty(), qPrintable(m_reporter.errors.join(u'\n')));
}

// The user types a surname while a post waits for a slow server: the
// letters reach nothing while the program works, the wait box shows, and
// afterwards every letter is in the edit, in order (none dropped because
// the box blocked the window they were typed at).
void TestServerFaults::typedLettersOutliveAHeldStatement()
{
    Office office;
    TcpRelay relay(office.serverPort);
    Cities cities(office.through(relay.port()));
    // The program's own hold and its real, modal wait box.
    db::setInputHold([] { return HeldUserInput::instance().begin(); });
    int boxShown = 0;
    db::setServerWaitPrompt([&](const QString &server, std::function<void()> cancel) {
        ++boxShown;
        return m_reporter.ErrorReporter::showServerWait(server, std::move(cancel));
    });
    auto restore = qScopeGuard([this] {
        db::setInputHold(nullptr);
        db::setServerWaitPrompt([this](const QString &server, std::function<void()> cancel) {
            return m_reporter.showServerWait(server, std::move(cancel));
        });
    });

    QWidget window;
    auto *edit = new QLineEdit(&window);
    window.resize(300, 80);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());

    // Typed as a keyboard does, through the window system's queue, while
    // the post waits, before the box shows (after the usual second).
    const QString word = u"Фамилия"_s;
    const int waitBoxMs = std::exchange(db::serverTimeouts().waitBoxMs, 1000);
    auto restoreBox = qScopeGuard([waitBoxMs] { db::serverTimeouts().waitBoxMs = waitBoxMs; });
    int typed = 0;
    QTimer typing;
    typing.setSingleShot(true);
    typing.setInterval(10);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        for (const QChar ch : word) {
            const int key = ch.toUpper().unicode();
            QWindowSystemInterface::handleKeyEvent(window.windowHandle(), QEvent::KeyPress, key, Qt::NoModifier,
                                                   QString(ch));
            QWindowSystemInterface::handleKeyEvent(window.windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier,
                                                   QString(ch));
            ++typed;
        }
    });
    // The server answers once every letter is typed and the box shows.
    QString seenWhileWaiting = u"-"_s;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (typed < word.size() || !qobject_cast<ServerWaitBox *>(QApplication::activeModalWidget()))
            return;
        answer.stop();
        seenWhileWaiting = edit->text();
        relay.setHold(false);
    });

    relay.setHold(true);
    cities.type(kCurrentRecord, u"Торжок"_s);
    typing.start();
    answer.start();
    const QStringList boxes = boxesOf([&] { cities.table.post(); });
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
    QCOMPARE(boxShown, 1);
    QCOMPARE(seenWhileWaiting, QString());
    QCOMPARE(typed, int(word.size()));
    QTRY_COMPARE(edit->text(), word);
    QCOMPARE(HeldUserInput::instance().heldCount(), 0);
    QCOMPARE(office.scalar(u"SELECT string_agg(\"Наименование\", ',') FROM \"Город\""_s), QVariant(u"Торжок"_s));
}

// A box about the server says first, in the program's words, what went
// wrong; the server's or libpq's own words come after.
void TestServerFaults::serverErrorsFollowTheProgramsSentence()
{
    Office office;
    TcpRelay relay(office.serverPort);
    Cities cities(office.through(relay.port()));
    const QString name = u"127.0.0.1:%1/%2"_s.arg(relay.port()).arg(office.database.name());
    QStringList boxes = boxesOf([&] { cities.connection.store()->exec(u"SELECT 1/0"_s); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(u"Сервер %1 не выполнил запрос: division by zero"_s.arg(name)),
             qPrintable(boxes.first()));
    // A duplicate key, as a post meets it.
    office.scalar(u"ALTER TABLE \"Город\" ADD UNIQUE (\"Наименование\") "_s);
    cities.type(kNewRecord, u"Тверь"_s);
    boxes = boxesOf([&] { cities.table.post(); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(u"Сервер %1 не выполнил запрос: duplicate key"_s.arg(name)),
             qPrintable(boxes.first()));
    cities.table.cancel();
    // The server away while a write is sent.
    cities.type(kCurrentRecord, u"Клин"_s);
    relay.cutOnRequestContaining("UPDATE");
    boxes = boxesOf([&] { cities.table.post(); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(u"Соединение с сервером %1 потеряно"_s.arg(name))
                 || boxes.first().contains(u": Соединение с сервером %1 потеряно"_s.arg(name)),
             qPrintable(boxes.first()));
}

QTEST_MAIN(TestServerFaults)
#include "test_server_faults.moc"
