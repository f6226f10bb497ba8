// Joining the office's server from the first-start dialog, on the throwaway
// cluster: the form tried at once, BD.connection written with what was
// entered (never a password), the program's tables made on request in an
// empty database, and every failure said in a box, with the form back as
// it was typed and the folder as it was.

#include "launcher_reporter.h"
#include "northwind_import.h"
#include "import/access_file.h"
#include "import/sales_cut_short.h"
#include "pg_server.h"
#include "tcp_relay.h"

#include "launcher/connect_wait.h"
#include "launcher/first_start.h"
#include "prompts/handed_login.h"
#include "store_making/store_maker.h"
#include "db/store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kJoinServer = 2;
constexpr int kCancel = 5;

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of key in the cluster's "key=value" connection string.
QString clusterValue(const QString &key)
{
    for (const QString &part : pgtest::clusterConninfo().split(u' ', Qt::SkipEmptyParts)) {
        if (part.startsWith(key + u'='))
            return part.mid(key.size() + 1);
    }
    return QString();
}

// The rows of a table on the server.
qint64 serverRows(const pgtest::Database &database, const QString &table)
{
    const std::unique_ptr<db::Store> store = database.open();
    const std::unique_ptr<db::Statement> count = store->prepare(u"SELECT count(*) FROM \"%1\""_s.arg(table));
    count->execute();
    return count->next() ? count->value(0).toLongLong() : -1;
}

QStringList serverTables(const pgtest::Database &database)
{
    return database.open()->tableNames();
}

QStringList folderState(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files under dir (and its folders) that hold text.
QStringList filesHolding(const QString &dir, const QByteArray &text)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (readBytes(path).contains(text))
            found << path;
    }
    return found;
}

// One value of a query run as the cluster's superuser.
QVariant adminValue(const QString &sql, const QVariantList &params = {})
{
    const std::unique_ptr<db::Store> admin = db::makeStore(pgtest::clusterConninfo());
    admin->open();
    const std::unique_ptr<db::Statement> query = admin->prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        query->bind(i, params[i]);
    query->execute();
    return query->next() ? query->value(0) : QVariant();
}

// Whether a process runs (and has not ended as a zombie).
bool processRuns(qint64 pid)
{
    const QByteArray stat = readBytes(u"/proc/%1/stat"_s.arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// A role of its own that logs in with a password over TCP, owning a new
// database; both dropped at the end.
struct PasswordRole {
    pgtest::Database database;
    QString name = database.name() + u"_clerk"_s;
    QString password = u"Пароль s3cret"_s;

    PasswordRole()
    {
        pgtest::adminExec(u"CREATE ROLE \"%1\" LOGIN PASSWORD '%2'; ALTER DATABASE \"%3\" OWNER TO \"%1\""_s.arg(
            name, password, database.name()));
    }
    ~PasswordRole()
    {
        pgtest::adminExec(u"DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)"_s.arg(database.name()));
        pgtest::adminExec(u"DROP ROLE IF EXISTS \"%1\""_s.arg(name));
    }
};

} // namespace

class TestLauncherServer : public QObject {
    Q_OBJECT

    QTemporaryDir m_tools;
    QTemporaryDir m_home;
    int m_desks = 0;

    // A new ~/Vypusknik, made and empty.
    QString newFolder()
    {
        const QString dir = m_home.filePath(u"стол %1/Vypusknik"_s.arg(++m_desks));
        QDir().mkpath(dir);
        return dir;
    }

    // What the last launch decided last.
    std::optional<launcher::LaunchDecision::Kind> m_decided;

    int launch(const QString &dir, LauncherUser &user, launcher::LaunchOptions options = {})
    {
        qputenv("LAUNCH_MARK", (dir + u"/../launched"_s).toLocal8Bit());
        m_decided.reset();
        options.decided = [this](const launcher::LaunchDecision &decision) { m_decided = decision.kind; };
        setErrorReporter(&user);
        const int exitCode = launcher::launch(dir, m_tools.filePath(u"vypusknik"_s), options);
        setErrorReporter(nullptr);
        return exitCode;
    }

    // Whether the last launch ended starting the program (and the program
    // then ran in dir) or ended without starting anything.
    bool started(const QString &dir) const
    {
        if (m_decided != launcher::LaunchDecision::Kind::Started)
            return false;
        return QTest::qWaitFor([&] { return QFileInfo::exists(dir + u"/../launched"_s); }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tools.isValid() && m_home.isValid());
        // As the launcher's main does, before imports run on threads.
        accessdb::setAccessTextToUtf8();
        QFile program(m_tools.filePath(u"vypusknik"_s));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\npwd > \"$LAUNCH_MARK\"\n");
        program.close();
        QVERIFY(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));
    }

    // The fields one by one, a user name that needs quoting, an empty
    // database: the tables are offered and made with the demo data.
    void joinsAnEmptyDatabase()
    {
        QString role;
        {
            const pgtest::Database database;
            // A role whose name has a blank and a quote: the connection
            // string must quote it as libpq reads it.
            role = u"секретарь o'neil %1"_s.arg(database.name());
            pgtest::adminExec(u"CREATE ROLE \"%1\" LOGIN SUPERUSER"_s.arg(role));
            joinAs(database, role);
        }
        // The database and what the role made in it are gone.
        pgtest::adminExec(u"DROP ROLE \"%1\""_s.arg(role));
    }

public:
    void joinAs(const pgtest::Database &database, const QString &role)
    {
        const QString dir = newFolder();

        LauncherUser user;
        user.answers = {kJoinServer, 1};
        ServerSettings typed;
        typed.host = clusterValue(u"host"_s);
        typed.port = clusterValue(u"port"_s);
        typed.database = database.name();
        typed.user = role;
        user.serverForms = {typed};

        QCOMPARE(launch(dir, user), 0);
        QCOMPARE(user.errors, QStringList());
        QCOMPARE(user.formsShownWith.size(), 1);
        QCOMPARE(user.questions.size(), 2);
        QVERIFY2(user.questions[1].endsWith(u"Создать таблицы на сервере?"_s), qPrintable(user.questions[1]));
        QCOMPARE(user.answersOffered[1],
                 QStringList({u"Создать пустые таблицы"_s, u"Создать таблицы с демонстрационными данными"_s,
                              u"Перенести данные из Access…"_s, u"Отмена"_s}));
        QCOMPARE(serverRows(database, u"Выпускник"_s), 40);
        // The tables were made behind a wait of their own.
        QCOMPARE(user.waits.size(), 2);
        QVERIFY2(user.waits[0].startsWith(u"Подключение к серверу…|"_s), qPrintable(user.waits[0]));
        QVERIFY2(user.waits[1].startsWith(u"Создание таблиц на сервере…|Сервер "_s), qPrintable(user.waits[1]));
        const QString written = readText(dir + u"/BD.connection"_s);
        QCOMPARE(written, u"host=%1 port=%2 dbname=%3 user='секретарь o\\'neil %3'\n"_s.arg(typed.host, typed.port,
                                                                                          database.name()));
        QVERIFY(!written.contains(u"password"_s));
        QCOMPARE(user.passwordsAsked, QStringList()); // the cluster trusts its socket's users
        QVERIFY(started(dir));
    }

private slots:
    // Over TCP the cluster asks for a password: the login dialog asks it
    // (again after a wrong one), once for the whole join; it is written
    // nowhere.
    void asksThePassword()
    {
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        const PasswordRole role;
        const QString dir = newFolder();
        LauncherUser user;
        user.answers = {kJoinServer, 0};
        user.passwords = {u"wrong"_s, role.password};
        ServerSettings typed;
        typed.host = u"127.0.0.1"_s;
        typed.port = clusterValue(u"port"_s);
        typed.database = role.database.name();
        typed.user = role.name;
        user.serverForms = {typed};

        QCOMPARE(launch(dir, user), 0);
        QCOMPARE(user.errors, QStringList());
        QCOMPARE(user.passwordsAsked.size(), 2);
        QCOMPARE(user.passwordsAsked[0], role.name + u'|');
        QVERIFY2(user.passwordsAsked[1].contains(u"password authentication failed"_s),
                 qPrintable(user.passwordsAsked[1]));
        QCOMPARE(serverRows(role.database, u"Рез"_s), 4); // the empty tables made, as that user
        const QString written = readText(dir + u"/BD.connection"_s);
        QCOMPARE(written, u"host=127.0.0.1 port=%1 dbname=%2 user=%3\n"_s.arg(typed.port, role.database.name(),
                                                                            role.name));
        QVERIFY(!written.contains(u"s3cret"_s));
        for (const QString &file : QDir(dir).entryList(QDir::Files))
            QVERIFY(!readText(dir + u'/' + file).contains(u"s3cret"_s));
        QVERIFY(started(dir));
    }

    // Against a server that takes the connection and never answers, the
    // wait shows at once, the window's thread goes on handling its events,
    // and when libpq gives up one box says so: the program's sentence first,
    // libpq's message after it. The form comes back with it.
    void waitsForASilentServer()
    {
        TcpRelay silent(clusterValue(u"port"_s).toInt(), TcpRelay::Mode::Silent);
        const QString dir = newFolder();
        LauncherUser user;
        user.answers = {kJoinServer, kCancel};
        ServerSettings typed;
        typed.connectionString = u"host=127.0.0.1 port=%1 dbname=vypusknik user=vypusknik sslmode=disable "
                                 u"gssencmode=disable connect_timeout=2"_s.arg(silent.port());
        user.serverForms = {typed, std::nullopt};

        QCOMPARE(launch(dir, user), 0);
        QCOMPARE(user.waits, QStringList({u"Подключение к серверу…|Сервер 127.0.0.1:%1, база данных «vypusknik»"_s
                                              .arg(silent.port())}));
        QCOMPARE(user.errorsBeforeWaits, QList<int>({0}));
        QCOMPARE(user.waitsLive, QList<bool>({true}));
        QCOMPARE(user.errors.size(), 1);
        QVERIFY2(user.errors[0].startsWith(u"Не удалось подключиться к серверу: "_s), qPrintable(user.errors[0]));
        QVERIFY2(user.errors[0].endsWith(u": timeout expired"_s), qPrintable(user.errors[0]));
        QCOMPARE(user.formsShownWith.size(), 2);
        QCOMPARE(user.formProblems[1], user.errors[0]);
        QCOMPARE(user.attemptsAtForms, QList<int>({0, 0}));
        QCOMPARE(folderState(dir), QStringList());
    }

    // "Отмена" in the wait brings the form back at once, with what was
    // typed and no box, while the given-up attempt still runs; when the
    // server answers it afterwards and wants a password, nobody is asked.
    void givesUpTheWait()
    {
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        const PasswordRole role;
        TcpRelay relay(clusterValue(u"port"_s).toInt());
        relay.setHold(true);
        const QString dir = newFolder();
        LauncherUser user;
        user.answers = {kJoinServer, kCancel};
        user.giveUpWaits = 1;
        user.passwords = {role.password};
        ServerSettings typed;
        typed.connectionString = u"host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=disable gssencmode=disable"_s
                                     .arg(relay.port())
                                     .arg(role.database.name(), role.name);
        user.serverForms = {typed, std::nullopt};
        user.onFormShown = [&relay](int form) {
            if (form == 1)
                relay.setHold(false); // the server's question reaches the given-up attempt
        };

        QCOMPARE(launch(dir, user), 0);
        QCOMPARE(user.waits.size(), 1);
        QCOMPARE(user.formsShownWith.size(), 2);
        QCOMPARE(user.formsShownWith[1].connectionString, typed.connectionString);
        QCOMPARE(user.formProblems[1], QString());
        QCOMPARE(user.attemptsAtForms, QList<int>({0, 1}));
        QCOMPARE(launcher::attemptsUnderWay(), 0); // the launcher ended after it
        QCOMPARE(user.passwordsAsked, QStringList());
        QCOMPARE(user.errors, QStringList());
        QCOMPARE(folderState(dir), QStringList());
        QVERIFY(!started(dir));
    }

    // The login travels on a pipe: read once, whole, and the pipe closed;
    // anything else the program is given is no login and never waits.
    void readsTheHandedLogin_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the launcher's pipe") << u"pipe"_s;
        QTest::newRow("no option") << u"none"_s;
        QTest::newRow("a file") << u"file"_s;
        QTest::newRow("a pipe still written to") << u"open pipe"_s;
        QTest::newRow("not a number") << u"letters"_s;
    }

    void readsTheHandedLogin()
    {
        QFETCH(QString, kind);
        const HandedLogin sent(u"office.local:5432"_s, u"выпускник"_s, u"секретарь o'neil"_s,
                               u"Пароль s3cret \\0 '"_s);
        std::optional<LoginPipe> pipe;
        int fd = -1;
        int writeEnd = -1;
        QTemporaryFile file;
        if (kind == u"pipe"_s) {
            pipe.emplace(sent);
            QCOMPARE(pipe->arguments().size(), 2);
            QCOMPARE(pipe->arguments()[0], u"--login-fd"_s);
            fd = ::dup(pipe->arguments()[1].toInt());
        } else if (kind == u"file"_s) {
            QVERIFY(file.open());
            file.write("a\0b\0c\0d", 7);
            file.flush();
            fd = ::dup(int(file.handle()));
            ::lseek(fd, 0, SEEK_SET);
        } else if (kind == u"open pipe"_s) {
            int ends[2];
            QCOMPARE(::pipe(ends), 0);
            QCOMPARE(::write(ends[1], "a\0b\0c\0d", 7), 7);
            fd = ends[0];
            writeEnd = ends[1];
        }
        QByteArray number = kind == u"letters"_s ? QByteArray("3x") : QByteArray::number(fd);
        QByteArray option = kind == u"none"_s ? QByteArray("--other") : QByteArray(kHandedLoginOption);
        QByteArray program("vypusknik");
        char *argv[] = {program.data(), option.data(), number.data(), nullptr};

        const std::optional<HandedLogin> read = readHandedLogin(3, argv);
        if (writeEnd >= 0)
            ::close(writeEnd);
        QCOMPARE(read.has_value(), kind == u"pipe"_s);
        if (read) {
            QCOMPARE(read->server, sent.server);
            QCOMPARE(read->database, sent.database);
            QCOMPARE(read->user, sent.user);
            QCOMPARE(read->password, sent.password);
            QVERIFY(read->isFor(sent.server, sent.database, sent.user));
            QVERIFY(!read->isFor(sent.server, sent.database, u"другой"_s));
        }
        if (kind == u"pipe"_s || kind == u"file"_s || kind == u"open pipe"_s) {
            const bool closed = ::fcntl(fd, F_GETFD) == -1;
            QCOMPARE(closed, kind != u"file"_s); // a pipe is read once and closed; the rest left alone
            if (!closed)
                ::close(fd);
        }
    }

    // The password typed in the launcher reaches the program it starts: the
    // program logs in (its session and its listener) without asking, and
    // the password is on neither its command line nor in its environment,
    // nor in any file of the folder.
    void handsThePasswordOn()
    {
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        const PasswordRole role;
        const QString dir = newFolder();
        // The real program, started through a script that tells its process
        // id and then becomes it.
        const QString pidFile = m_home.filePath(u"program.pid"_s);
        const QString program = m_tools.filePath(u"vypusknik-real"_s);
        {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\necho $$ > '" + pidFile.toLocal8Bit() + "'\nexec '" + QByteArray(VYP_PROGRAM)
                         + "' \"$@\"\n");
            script.close();
            QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        }

        LauncherUser user;
        user.answers = {kJoinServer, 0};
        user.passwords = {role.password};
        ServerSettings typed;
        typed.host = u"127.0.0.1"_s;
        typed.port = clusterValue(u"port"_s);
        typed.database = role.database.name();
        typed.user = role.name;
        user.serverForms = {typed};

        setErrorReporter(&user);
        const int exitCode = launcher::launch(dir, program);
        setErrorReporter(nullptr);
        const double launched = adminValue(u"SELECT extract(epoch FROM clock_timestamp())::float8"_s).toDouble();
        QCOMPARE(exitCode, 0);
        QCOMPARE(user.errors, QStringList());
        QCOMPARE(user.passwordsAsked, QStringList({role.name + u'|'}));

        QTRY_VERIFY_WITH_TIMEOUT(readBytes(pidFile).trimmed().toLongLong() > 0, 30000);
        const qint64 pid = readBytes(pidFile).trimmed().toLongLong();
        // Whatever the checks find, the program does not outlive the test
        // (a program stopped in a login dialog does not end on SIGTERM).
        const auto ended = qScopeGuard([pid] {
            if (processRuns(pid))
                ::kill(pid_t(pid), SIGKILL);
        });
        const auto sessions = [&] {
            return adminValue(u"SELECT count(*) FROM pg_stat_activity WHERE usename = ? AND backend_start > to_timestamp(?)"_s,
                              {role.name, launched})
                .toInt();
        };
        // Its session and its listener: no login dialog stopped it.
        QTRY_VERIFY_WITH_TIMEOUT(sessions() >= 2 || !processRuns(pid), 60000);
        const bool ran = processRuns(pid);
        const QByteArray commandLine = readBytes(u"/proc/%1/cmdline"_s.arg(pid));
        const QByteArray environment = readBytes(u"/proc/%1/environ"_s.arg(pid));
        QVERIFY2(ran, "the program ended before it logged in");
        ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(pid), 30000);

        QVERIFY2(commandLine.contains(QByteArray(kHandedLoginOption) + '\0'), commandLine.constData());
        QVERIFY(!environment.isEmpty());
        const QByteArray secret = QByteArrayLiteral("s3cret");
        QVERIFY(!commandLine.contains(secret));
        QVERIFY(!environment.contains(secret));
        QCOMPARE(filesHolding(dir, secret), QStringList());
        QCOMPARE(filesHolding(m_home.path(), secret), QStringList());
    }

    // A whole connection string to a database that holds the program's
    // tables: no question, the string written as it was typed.
    void joinsAnOfficeDatabase()
    {
        const pgtest::Database database;
        store::createEmpty(database.locator());
        const QString dir = newFolder();

        LauncherUser user;
        user.answers = {kJoinServer};
        ServerSettings typed;
        typed.connectionString = u"  "_s + database.locator() + u" "_s;
        user.serverForms = {typed};

        QCOMPARE(launch(dir, user), 0);
        QCOMPARE(user.errors, QStringList());
        QCOMPARE(user.questions.size(), 1);
        QCOMPARE(readText(dir + u"/BD.connection"_s), database.locator() + u'\n');
        QVERIFY(started(dir));
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("because");
        QTest::newRow("no such database") << u"missing"_s << u"Не удалось подключиться к серверу: "_s;
        QTest::newRow("password in the string") << u"password"_s << u"Строка подключения содержит пароль"_s;
        QTest::newRow("password in the address") << u"address"_s << u"Строка подключения содержит пароль"_s;
        QTest::newRow("port not a number") << u"port"_s << u"Порт — это число от 1 до 65535, а не «54x»."_s;
        QTest::newRow("some of the tables") << u"partial"_s << u"есть только часть таблиц программы (1 из 16)"_s;
        QTest::newRow("tables not wanted") << u"declined"_s << QString();
    }

    // Each failure: one box, the form back with what was typed, then given
    // up: the dialog asks again, the folder is as it was, the database too.
    void refuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, because);
        const pgtest::Database database;
        ServerSettings typed;
        typed.host = clusterValue(u"host"_s);
        typed.port = clusterValue(u"port"_s);
        typed.user = clusterValue(u"user"_s);
        typed.database = database.name();
        if (kind == u"missing"_s)
            typed.database = database.name() + u"_none"_s;
        else if (kind == u"password"_s)
            typed.connectionString = database.locator() + u" password = 'тайна'"_s;
        else if (kind == u"address"_s)
            typed.connectionString = u"postgresql://postgres:тайна@localhost/%1"_s.arg(database.name());
        else if (kind == u"port"_s)
            typed.port = u"54x"_s;
        else if (kind == u"partial"_s)
            database.open()->exec(u"CREATE TABLE \"Город\" (\"Код\" integer PRIMARY KEY, \"Название\" text)"_s);
        const QStringList tablesBefore = serverTables(database);
        const QString dir = newFolder();

        LauncherUser user;
        if (kind == u"declined"_s)
            user.answers = {kJoinServer, 3, kCancel}; // 3 on the tables question: Отмена
        else
            user.answers = {kJoinServer, kCancel};
        user.serverForms = {typed, std::nullopt};

        QCOMPARE(launch(dir, user), 0);
        QCOMPARE(user.errors.size(), because.isEmpty() ? 0 : 1);
        if (!because.isEmpty())
            QVERIFY2(user.errors[0].contains(because), qPrintable(user.errors[0]));
        QCOMPARE(user.formsShownWith.size(), 2);
        const ServerSettings again = user.formsShownWith[1];
        QCOMPARE(again.host, typed.host);
        QCOMPARE(again.port, typed.port);
        QCOMPARE(again.database, typed.database);
        QCOMPARE(again.user, typed.user);
        QCOMPARE(again.connectionString, typed.connectionString);
        if (!because.isEmpty())
            QVERIFY2(user.formProblems[1].contains(because), qPrintable(user.formProblems[1]));
        QCOMPARE(user.questions.first().section(u'|', 0, 0), u"Выпускник колледжа"_s);
        QVERIFY(user.questions.last().contains(u"нет базы данных"_s)); // asked again
        QCOMPARE(folderState(dir), QStringList());
        QCOMPARE(serverTables(database), tablesBefore);
        QVERIFY(!started(dir));
    }

    // An empty database on the server filled from an Access file: the
    // program's tables made, the rows imported, the report shown, then
    // BD.connection and the program. A failed import takes the tables away
    // again.
    void importsOntoTheServer_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("whole file") << false;
        QTest::newRow("file cut short") << true;
    }

    void importsOntoTheServer()
    {
        QFETCH(bool, cut);
        const pgtest::Database database;
        database.open()->execScript(QString::fromUtf8(kNorthwindSchemaPg));
        const QStringList tablesBefore = serverTables(database);
        QString source = nwind();
        if (cut) {
            source = m_home.filePath(u"cut.mdb"_s);
            QFile in(nwind());
            QFile out(source);
            QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            out.write(withSalesCutShort(in.readAll())); // "Umsätze" cannot be read whole
        }
        const QString dir = newFolder();

        LauncherUser user;
        user.answers = {kJoinServer, 2, kCancel};
        ServerSettings typed;
        typed.connectionString = database.locator();
        user.serverForms = {typed, std::nullopt};
        user.accessFile = source;
        launcher::LaunchOptions options;
        options.import = northwindSetup(cut);

        QCOMPARE(launch(dir, user, options), 0);

        QCOMPARE(user.progressWindows, 1);
        if (cut) {
            QCOMPARE(user.errors.size(), 1);
            QVERIFY2(user.errors[0].contains(u"База данных на сервере осталась как была."_s), qPrintable(user.errors[0]));
            QVERIFY2(user.errors[0].contains(u"Umsätze"_s), qPrintable(user.errors[0]));
            QCOMPARE(serverTables(database), tablesBefore);
            QCOMPARE(serverRows(database, u"Orders"_s), 0);
            QCOMPARE(user.formsShownWith.size(), 2); // back to the form
            QCOMPARE(folderState(dir), QStringList());
            QVERIFY(!started(dir));
        } else {
            QCOMPARE(user.errors, QStringList());
            QCOMPARE(user.reportSummaries.size(), 1);
            QCOMPARE(serverRows(database, u"Employees"_s), 4);
            QCOMPARE(serverRows(database, u"Orders"_s), 365);
            QCOMPARE(serverRows(database, u"Рез"_s), 4);
            QCOMPARE(readText(dir + u"/BD.connection"_s), database.locator() + u'\n');
            QVERIFY(started(dir));
        }
    }
};

QTEST_MAIN(TestLauncherServer)
#include "test_launcher_server.moc"
