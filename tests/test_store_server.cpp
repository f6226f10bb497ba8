// The store tool's work on a PostgreSQL server: creating a store in an empty
// database, refusing one that holds the program's tables, copying file ->
// server -> file with every value, key and counter kept, a source read as of
// one moment while other desks commit, texts the server cannot hold, and no
// password in anything the tool prints.

#include "import/access_import.h"
#include "import/import_plan.h"
#include "import/import_rows.h"
#include "import/import_store.h"
#include "store_making/store_copy.h"
#include "store_making/store_maker.h"
#include "store_making/store_tables.h"
#include "import/access_fixtures.h"
#include "pg_server.h"
#include "store_rows.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QStringList programTables()
{
    QStringList names;
    for (const store::StoreTable &table : store::kStoreTables)
        names << QString::fromUtf16(table.name);
    return names;
}

qint64 count(db::Store &store, const QString &table)
{
    return storeValue(store, u"SELECT count(*) FROM %1"_s.arg(store::quotedName(table))).toLongLong();
}

// The store tool run to its end: exit code and everything it printed.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromUtf8(VYP_STORE_TOOL), args);
    ToolRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

} // namespace

namespace {

// A role with a password that owns database; the URI that logs in as it
// over TCP.
QString ownerWithPassword(const pgtest::Database &database, const QString &role, const QString &password)
{
    pgtest::adminExec(u"CREATE ROLE \"%1\" LOGIN PASSWORD '%2'; ALTER DATABASE \"%3\" OWNER TO \"%1\""_s.arg(
        role, password, database.name()));
    const QString port = pgtest::clusterConninfo().section(u"port="_s, 1).section(u' ', 0, 0);
    return u"postgresql://%1@127.0.0.1:%2/%3?sslmode=disable"_s.arg(role, port, database.name());
}

// The environment without a password from it or from a password file.
QProcessEnvironment withoutPasswordFiles()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"PGPASSWORD"_s);
    env.insert(u"PGPASSFILE"_s, u"/nonexistent/pgpass"_s);
    return env;
}

} // namespace

class TestStoreServer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_counter = 0;

    QString freshPath() { return m_dir.filePath(u"store_%1.sqlite"_s.arg(++m_counter)); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void createsInEmptyDatabase_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("graduates");
        QTest::newRow("empty") << 0 << qint64(0);
        QTest::newRow("demo") << 1 << qint64(40);
        QTest::newRow("generated") << 2 << qint64(300);
    }
    void createsInEmptyDatabase()
    {
        QFETCH(int, kind);
        QFETCH(qint64, graduates);
        pgtest::Database database;
        if (kind == 0)
            store::createEmpty(database.locator());
        else if (kind == 1)
            store::createDemo(database.locator());
        else
            store::createGenerated(database.locator(), 300, 300);
        const auto s = database.open();
        QStringList tables = s->tableNames();
        tables.sort();
        QStringList expected = programTables();
        expected.sort();
        QCOMPARE(tables, expected);
        QCOMPARE(count(*s, u"Рез"_s), 4);
        QCOMPARE(count(*s, u"Выпускник"_s), graduates);
        if (kind == 1) {
            QCOMPARE(storeValue(*s, uR"(SELECT "Фамилия" || ' ' || "Имя" FROM "Выпускник" WHERE "Код" = 2)"_s).toString(),
                     u"Петрова Анна"_s);
            QCOMPARE(storeValue(*s, uR"(SELECT count(*) FROM "Олимпиада" WHERE "Внутриколеджа")"_s).toInt(), 3);
            QCOMPARE(storeValue(*s, uR"(SELECT count(*) FROM "Выпускник" WHERE "Годвыпуска" = DATE '2009-06-30')"_s).toInt(), 8);
        }
        // The counter continues after the keys the rows came with.
        s->exec(uR"(INSERT INTO "Выпускник" ("Фамилия") VALUES (?))"_s, {u"Новый"_s});
        QCOMPARE(s->lastInsertedKey(), graduates + 1);
    }

    void refusesDatabaseWithTables()
    {
        pgtest::Database database;
        store::createDemo(database.locator());
        const QString demo = freshPath();
        store::createDemo(demo);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::createEmpty(database.locator()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::copyInto(demo, database.locator()));
        // One of the program's tables is enough to refuse.
        pgtest::Database partial;
        {
            const auto s = partial.open();
            s->exec(uR"(CREATE TABLE "Город" ("Код" integer))"_s);
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::createDemo(partial.locator()));
        const auto s = database.open();
        QCOMPARE(count(*s, u"Выпускник"_s), 40);
        QCOMPARE(partial.open()->tableNames(), QStringList{u"Город"_s});
    }

    void copiesFileToServerToFile()
    {
        // A demo with a gap in the keys and a graduate of empty fields.
        const QString source = freshPath();
        store::createDemo(source);
        {
            const auto s = openStore(source);
            s->exec(uR"(DELETE FROM "Выпускник" WHERE "Код" IN (7, 40))"_s);
            s->exec(uR"(INSERT INTO "Выпускник" ("Фамилия", "Имя") VALUES (?, ?))"_s, {u"Ёлкина"_s, u"Дарья"_s});
        }
        pgtest::Database database;
        store::createEmpty(database.locator()); // the empty schema is taken too
        const QList<store::TableCount> there = store::copyInto(source, database.locator());
        const QString back = freshPath();
        const QList<store::TableCount> again = store::copyInto(database.locator(), back);
        QCOMPARE(again.size(), there.size());

        const auto from = openStore(source);
        const auto server = database.open();
        const auto to = openStore(back);
        for (int i = 0; i < there.size(); ++i) {
            const QString table = there[i].table;
            QCOMPARE(there[i].rows, count(*from, table));
            QCOMPARE(count(*server, table), there[i].rows);
            QCOMPARE(again[i].rows, there[i].rows);
            // Every value comes back as it was: text, dates, flags, reals, keys.
            QCOMPARE(storeRows(*to, table), storeRows(*from, table));
        }
        QCOMPARE(storeValue(*server, uR"(SELECT "Имя" FROM "Выпускник" WHERE "Фамилия" = 'Ёлкина')"_s).toString(), u"Дарья"_s);
        server->exec(uR"(INSERT INTO "Выпускник" ("Фамилия") VALUES (?))"_s, {u"Новый"_s});
        QCOMPARE(server->lastInsertedKey(), 42);
    }

    // Other desks commit while a copy reads the server: a graduate and his
    // language between the reading of "Выпускник" and "Владениеязыком".
    // The copy reads every table as of its start, so the detail row of a
    // graduate it has not copied never reaches it.
    void copyReadsServerAsOfOneMoment()
    {
        pgtest::Database database;
        store::createDemo(database.locator());
        const auto desk = database.open();
        bool committed = false;
        const QString target = freshPath();
        const QList<store::TableCount> counts =
            store::copyInto(database.locator(), target, [&](const store::TableCount &copied) {
                if (copied.table != u"Выпускник"_s)
                    return;
                desk->exec(uR"(INSERT INTO "Выпускник" ("Код", "Фамилия") VALUES (1000, 'Поздний'))"_s);
                desk->exec(uR"(INSERT INTO "Владениеязыком" ("Выпскник", "Язык") VALUES (1000, 1))"_s);
                committed = true;
            });
        QVERIFY(committed);
        const auto copy = openStore(target);
        QCOMPARE(count(*copy, u"Выпускник"_s), 40);
        QCOMPARE(count(*desk, u"Выпускник"_s), 41);
        for (const store::TableCount &c : counts)
            QCOMPARE(count(*copy, c.table), c.rows);
        QCOMPARE(storeValue(*copy, uR"(SELECT count(*) FROM "Владениеязыком" WHERE "Выпскник" = 1000)"_s).toInt(), 0);
        // The session reads as before afterwards.
        QVERIFY(storeValue(*desk, u"SHOW transaction_isolation"_s).toString() == u"read committed"_s);
    }

    // A server's text cannot hold the character NUL (libpq would cut it
    // there): a copy is refused naming the row and the column, an import
    // leaves the row out with that reason.
    void textWithNulIsRefused()
    {
        const QString source = freshPath();
        store::createDemo(source);
        {
            const auto s = openStore(source);
            s->exec(uR"(UPDATE "Выпускник" SET "Отчество" = 'Ива' || char(0) || 'нович' WHERE "Код" = 3)"_s);
            QCOMPARE(storeValue(*s, uR"(SELECT length(CAST("Отчество" AS BLOB)) FROM "Выпускник" WHERE "Код" = 3)"_s).toInt(),
                     QString(u"Ива\0нович"_s).toUtf8().size());
        }
        pgtest::Database database;
        try {
            store::copyInto(source, database.locator());
            QFAIL("the copy went through");
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(u"«Выпускник»"_s) && message.contains(u"кодом 3"_s)
                         && message.contains(u"«Отчество»"_s) && message.contains(u"NUL"_s),
                     qPrintable(message));
        }
        QCOMPARE(database.open()->tableNames(), QStringList());

        pgtest::Database imported;
        store::createEmpty(imported.locator());
        const auto target = imported.open();
        const accessdb::Plan plan = accessdb::graduatePlan();
        accessdb::StoreSink sink(*target);
        accessdb::RowImporter importer(sink);
        accessdb::TableReport report;
        sink.begin();
        importer.beginTable(*plan.table(u"Выпускник"_s), report);
        const QVariant null;
        importer.row({qint64(3), u"Ива"_s + QChar(0) + u"нов"_s, u"Иван"_s, null, null, null, null});
        importer.row({qint64(4), u"Петров"_s, u"Пётр"_s, null, null, null, null});
        importer.endTable();
        sink.commit();
        QCOMPARE(report.stored, 1);
        QCOMPARE(report.skippedRows.size(), 1);
        QCOMPARE(report.skippedRows[0].key, u"Код 3"_s);
        QVERIFY2(report.skippedRows[0].text.startsWith(u"«Фамилия»: "_s) && report.skippedRows[0].text.contains(u"NUL"_s),
                 qPrintable(report.skippedRows[0].text));
        QCOMPARE(storeValue(*target, uR"(SELECT string_agg("Фамилия", ',') FROM "Выпускник")"_s).toString(), u"Петров"_s);
    }

    // A server that speaks Russian refuses a row in Russian: the import
    // leaves that row out by the refusal's SQLSTATE (class 23), not by the
    // words of the message, and goes on.
    void importSkipsARowARussianServerRefuses()
    {
        pgtest::Database imported;
        pgtest::adminExec(u"ALTER DATABASE \"%1\" SET lc_messages = 'ru_RU.UTF-8'"_s.arg(imported.name()));
        store::createEmpty(imported.locator());
        const auto target = imported.open();
        QCOMPARE(storeValue(*target, u"SHOW lc_messages"_s).toString(), u"ru_RU.UTF-8"_s);
        // A rule of the office's own that the import does not know of.
        target->exec(uR"(ALTER TABLE "Выпускник" ADD CONSTRAINT "балл_до_пяти" CHECK ("Среднийбалл" <= 5))"_s);
        const accessdb::Plan plan = accessdb::graduatePlan();
        accessdb::StoreSink sink(*target);
        accessdb::RowImporter importer(sink);
        accessdb::TableReport report;
        sink.begin();
        importer.beginTable(*plan.table(u"Выпускник"_s), report);
        const QVariant null;
        importer.row({qint64(3), u"Иванов"_s, u"Иван"_s, null, null, 7.5, null});
        importer.row({qint64(4), u"Петров"_s, u"Пётр"_s, null, null, 4.5, null});
        importer.endTable();
        sink.commit();
        QCOMPARE(report.stored, 1);
        QCOMPARE(report.skippedRows.size(), 1);
        QCOMPARE(report.skippedRows[0].key, u"Код 3"_s);
        // The server's own words, in Russian, name the rule.
        QVERIFY2(report.skippedRows[0].text.contains(u"нарушает"_s) && report.skippedRows[0].text.contains(u"балл_до_пяти"_s),
                 qPrintable(report.skippedRows[0].text));
        QCOMPARE(storeValue(*target, uR"(SELECT string_agg("Фамилия", ',') FROM "Выпускник")"_s).toString(), u"Петров"_s);
    }

    // Whatever a command prints, on success or failure, names a server
    // without the password its connection string holds.
    void toolNeverPrintsThePassword()
    {
        const QString password = u"Пароль-7Xq"_s;
        const auto withPassword = [&](const QString &locator) { return locator + u" password="_s + password; };
        pgtest::Database made, copied, importedInto;
        const QString demo = freshPath();
        store::createDemo(demo);
        // A Russian office's file whose "Customers" is called "Выпускник": the
        // graduates database in name only (its columns are others), so the
        // import is refused, naming the file, never the password.
        const QDir dir(m_dir.path());
        const QString mdb = cyrillicCodePageCopy(dir);
        QByteArray bytes = readAll(mdb);
        bytes.replace("Customers", QByteArray("\xC2\xFB\xEF\xF3\xF1\xEA\xED\xE8\xEA", 9));
        writeAll(mdb, bytes);
        const QString unreachable = u"host=/nonexistent/folder port=1 dbname=nowhere"_s;
        // host, port and database of the cluster, for the URI form.
        QString host, port;
        for (const QString &pair : made.locator().split(u' ')) {
            if (pair.startsWith(u"host="_s))
                host = pair.mid(5);
            else if (pair.startsWith(u"port="_s))
                port = pair.mid(5);
        }
        const QString uri = u"postgresql://postgres:%1@/%2?host=%3&port=%4"_s.arg(
            QString::fromUtf8(QUrl::toPercentEncoding(password)), copied.name(), host, port);

        struct Case {
            QStringList args;
            int exitCode;
        };
        const QList<Case> cases = {
            {{u"create"_s, u"--demo"_s, withPassword(made.locator())}, 0},
            {{u"create"_s, withPassword(made.locator())}, 1},
            {{u"create"_s, u"--graduates"_s, u"10"_s, withPassword(unreachable)}, 1},
            {{u"copy"_s, demo, uri}, 0},
            {{u"copy"_s, demo, uri}, 1},
            {{u"copy"_s, uri, freshPath()}, 0},
            {{u"copy"_s, withPassword(unreachable), freshPath()}, 1},
            {{u"copy"_s, demo, withPassword(unreachable)}, 1},
            {{u"create"_s, withPassword(importedInto.locator())}, 0},
            {{u"import"_s, mdb, withPassword(importedInto.locator())}, 1},
            {{u"import"_s, mdbFixture(u"nwind.mdb"_s), withPassword(importedInto.locator())}, 1},
            {{u"import"_s, mdb, withPassword(made.locator())}, 1},
            {{u"import"_s, mdb, withPassword(unreachable)}, 1},
        };
        for (const Case &c : cases) {
            const ToolRun run = runTool(c.args);
            const QString what = c.args.join(u' ') + u"\n"_s + run.output;
            QVERIFY2(run.exitCode == c.exitCode, qPrintable(what));
            QVERIFY2(!run.output.isEmpty(), qPrintable(what));
            QVERIFY2(!run.output.contains(password) && !run.output.contains(u"7Xq"_s), qPrintable(what));
        }
        QCOMPARE(count(*made.open(), u"Выпускник"_s), 40);
        QCOMPARE(count(*copied.open(), u"Выпускник"_s), 40);
    }

    // A server that wants a password no password file gives: on a terminal
    // the tool asks for it without echo, as psql does; with input that is no
    // terminal it asks nothing and fails with the server's answer.
    void toolAsksForPasswordOnTerminal()
    {
        pgtest::Database database;
        const QString role = database.name() + u"_tool"_s;
        const QString password = u"Пароль s3cret"_s;
        const QString locator = ownerWithPassword(database, role, password);
        const QProcessEnvironment env = withoutPasswordFiles();

        // On a terminal (a pseudo terminal the script opens): the prompt, the
        // password typed, nothing of it echoed.
        const char *script = R"(
import os, pty, sys
tool, locator, password = sys.argv[1], sys.argv[2], sys.argv[3].encode()
pid, fd = pty.fork()
if pid == 0:
    os.execv(tool, [tool, "create", locator])
out = b""
typed = False
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
    if not typed and "Пароль".encode() in out and out.rstrip().endswith(b":"):
        os.write(fd, password + b"\n")
        typed = True
sys.stdout.buffer.write(out)
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
)";
        QProcess terminal;
        terminal.setProcessEnvironment(env);
        terminal.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(script), QString::fromUtf8(VYP_STORE_TOOL),
                                               locator, password});
        QVERIFY(terminal.waitForFinished(60000));
        const QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
        QVERIFY2(terminal.exitCode() == 0, qPrintable(shown + QString::fromUtf8(terminal.readAllStandardError())));
        QVERIFY2(shown.contains(u"Пароль пользователя %1:"_s.arg(role)), qPrintable(shown));
        QVERIFY2(!shown.contains(u"s3cret"_s), qPrintable(shown));
        QVERIFY2(shown.contains(u"Создано хранилище"_s), qPrintable(shown));
        QCOMPARE(count(*database.open(), u"Рез"_s), 4);

        // From a pipe: no question, the server's refusal at once.
        pgtest::Database other;
        QProcess piped;
        piped.setProcessEnvironment(env);
        piped.start(QString::fromUtf8(VYP_STORE_TOOL), {u"create"_s, QString(locator).replace(database.name(), other.name())});
        piped.closeWriteChannel();
        QVERIFY(piped.waitForFinished(60000));
        const QString refused = QString::fromUtf8(piped.readAllStandardError());
        QCOMPARE(piped.exitCode(), 1);
        QVERIFY2(!refused.contains(u"Пароль пользователя"_s) && refused.contains(u"password"_s), qPrintable(refused));
    }

    // Ctrl-C at the password question ends the tool and gives the terminal
    // its echo back (on a pseudo terminal the script opens).
    void toolRestoresEchoOnCtrlC()
    {
        pgtest::Database database;
        const QString locator = ownerWithPassword(database, database.name() + u"_ctrlc"_s, u"secret"_s);
        const QProcessEnvironment env = withoutPasswordFiles();
        const char *script = R"(
import os, pty, sys, termios
tool, locator = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.execv(tool, [tool, "create", locator])
out = b""
while not ("Пароль".encode() in out and out.rstrip().endswith(b":")):
    chunk = os.read(fd, 4096)
    if not chunk:
        break
    out += chunk
asking = termios.tcgetattr(fd)[3] & termios.ECHO
os.write(fd, b"")
status = os.waitpid(pid, 0)[1]
after = termios.tcgetattr(fd)[3] & termios.ECHO
signal = os.WTERMSIG(status) if os.WIFSIGNALED(status) else 0
print("echo while asking:", 1 if asking else 0, "echo after:", 1 if after else 0, "signal:", signal)
)";
        QProcess terminal;
        terminal.setProcessEnvironment(env);
        terminal.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(script), QString::fromUtf8(VYP_STORE_TOOL), locator});
        QVERIFY(terminal.waitForFinished(60000));
        const QString shown = QString::fromUtf8(terminal.readAllStandardOutput()).trimmed();
        QVERIFY2(terminal.exitCode() == 0, qPrintable(shown + QString::fromUtf8(terminal.readAllStandardError())));
        QCOMPARE(shown, u"echo while asking: 0 echo after: 1 signal: 2"_s);
        QCOMPARE(database.open()->tableNames(), QStringList());
    }

    void failedCopyLeavesDatabaseAsItWas()
    {
        const QString source = freshPath();
        store::createDemo(source);
        {
            const auto s = openStore(source);
            s->execScript(uR"(PRAGMA foreign_keys = OFF;
                              INSERT INTO "Владениеязыком" ("Выпскник", "Язык") VALUES (999, 1))"_s);
        }
        pgtest::Database database;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::copyInto(source, database.locator()));
        QCOMPARE(database.open()->tableNames(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestStoreServer)
#include "test_store_server.moc"
