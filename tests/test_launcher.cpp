// The desktop entry's launcher: with a store in the folder it starts the
// program there at once; without one it asks and creates the empty or the
// demo store, brings an Access file over, opens the folder, or does
// nothing. The program and the desktop's opener are stand-in scripts that
// note where and how they ran. (Joining a server: test_launcher_server.)

#include "launcher_reporter.h"
#include "northwind_import.h"
#include "import/sales_cut_short.h"

#include "import/access_file.h"
#include "launcher/first_start.h"
#include "launcher/password_session.h"
#include "prompts/server_settings.h"
#include "prompts/server_wait_box.h"
#include "store_making/store_maker.h"
#include "db/store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Rows of a table in a store, or -1 when the store cannot be read.
int rowCount(const QString &store, const QString &table)
{
    sqlite3 *db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(store.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql = u"SELECT count(*) FROM \"%1\""_s.arg(table).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return count;
}

enum class Folder { Missing, WithStore, WithConnection, WithDanglingStore, Blocked };

const QStringList kFirstStartAnswers{u"Создать пустую базу"_s,          u"Создать демонстрационную базу"_s,
                                     u"Подключиться к серверу…"_s,      u"Перенести данные из Access…"_s,
                                     u"Открыть папку"_s,                u"Отмена"_s};
constexpr int kJoinServer = 2;
constexpr int kMoveFromAccess = 3;
constexpr int kCancel = 5;

// What a folder holds: each file with its size and contents' checksum.
QStringList folderState(const QString &dir)
{
    QStringList state;
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
        QFile file(info.filePath());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        state << u"%1 %2 %3"_s.arg(info.fileName()).arg(info.size()).arg(qHash(bytes));
    }
    return state;
}

QList<ServerWaitBox *> findServerWaitBoxes()
{
    QList<ServerWaitBox *> boxes;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<ServerWaitBox *>(window))
            boxes << box;
    }
    return boxes;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Folder)

class TestLauncher : public QObject {
    Q_OBJECT

    QTemporaryDir m_tools;

    // A home with the folder ~/Vypusknik not made yet, under a name with
    // Cyrillic and a blank (or the one given), and the stand-ins' marks.
    struct Desk {
        QTemporaryDir home;
        QString dir;
        QString launchMark;
        QString openMark;
        explicit Desk(const QString &parent = u"Мои документы"_s)
        {
            dir = home.filePath(parent + u"/Vypusknik"_s);
            launchMark = home.filePath(u"launched"_s);
            openMark = home.filePath(u"opened"_s);
            qputenv("LAUNCH_MARK", launchMark.toLocal8Bit());
            qputenv("OPEN_MARK", openMark.toLocal8Bit());
        }
        QString store() const { return dir + u"/BD.sqlite"_s; }
    };

    // What the last launch decided, in turn: "started", "back" (to the
    // question) or "quit"; and the program it started.
    QStringList m_decided;
    launcher::LaunchDecision m_started;

    // Runs the launcher with user answering; once it returns, all it
    // decided has been told.
    int launch(const Desk &desk, LauncherUser &user, launcher::LaunchOptions options = {},
               const QString &program = QString())
    {
        m_decided.clear();
        m_started = {};
        options.decided = [this](const launcher::LaunchDecision &decision) {
            switch (decision.kind) {
            case launcher::LaunchDecision::Kind::Started:
                m_decided << u"started"_s;
                m_started = decision;
                break;
            case launcher::LaunchDecision::Kind::BackToDialog:
                m_decided << u"back"_s;
                break;
            case launcher::LaunchDecision::Kind::Quit:
                m_decided << u"quit"_s;
                break;
            }
        };
        setErrorReporter(&user);
        const int exitCode =
            launcher::launch(desk.dir, program.isEmpty() ? m_tools.filePath(u"vypusknik"_s) : program, options);
        setErrorReporter(nullptr);
        return exitCode;
    }

    // The program the launcher decided to start is the one that ran, in
    // the folder: the stand-in notes its process id and folder.
    void verifyStarted(const Desk &desk)
    {
        QCOMPARE(m_decided.last(), u"started"_s);
        QCOMPARE(m_started.program, m_tools.filePath(u"vypusknik"_s));
        QCOMPARE(m_started.folder, desk.dir);
        QVERIFY(m_started.pid > 0);
        QTRY_COMPARE(readAll(desk.launchMark + u".pid"_s), QString::number(m_started.pid));
        QCOMPARE(QFileInfo(readAll(desk.launchMark)).canonicalFilePath(), QFileInfo(desk.dir).canonicalFilePath());
    }

    // The launcher went back to its question once, then ended without
    // starting the program.
    void verifyNothingStarted(const Desk &desk)
    {
        QCOMPARE(m_decided, QStringList({u"back"_s, u"quit"_s}));
        QVERIFY(!QFileInfo::exists(desk.launchMark));
        QVERIFY(!QFileInfo::exists(desk.launchMark + u".pid"_s));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tools.isValid());
        // As the launcher's main does, before imports run on threads.
        accessdb::setAccessTextToUtf8();
        // xdg-open (which opens a folder in the desktop's file manager)
        // notes its argument and ends as OPEN_EXIT says.
        // The program notes its working folder, the desktop's startup id it
        // was given, and last its process id.
        writeScript(m_tools.filePath(u"vypusknik"_s),
                    "pwd > \"$LAUNCH_MARK\"\nprintf '%s' \"$DESKTOP_STARTUP_ID\" > \"$LAUNCH_MARK.id\"\n"
                    "echo $$ > \"$LAUNCH_MARK.pid.new\" && mv \"$LAUNCH_MARK.pid.new\" \"$LAUNCH_MARK.pid\"\n");
        writeScript(m_tools.filePath(u"xdg-open"_s), "printf '%s' \"$1\" > \"$OPEN_MARK\"\nexit ${OPEN_EXIT:-0}\n");
        qputenv("PATH", m_tools.path().toLocal8Bit() + ':' + qgetenv("PATH"));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("DESKTOP_STARTUP_ID");
    }

    void firstStart_data()
    {
        QTest::addColumn<Folder>("folder");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("openerExit");
        QTest::addColumn<int>("asked");      // times the question came
        QTest::addColumn<int>("graduates");  // in the new BD.sqlite; -1: none made
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("failure"); // the start of the one error reported; empty: none
        QTest::addColumn<int>("exitCode");

        // answer: 0 empty store, 1 demo store, 4 open the folder, 5 Отмена
        // (also what closing the dialog gives)
        QTest::newRow("empty store") << Folder::Missing << 0 << 0 << 1 << 0 << true << false << QString() << 0;
        QTest::newRow("demo store") << Folder::Missing << 1 << 0 << 1 << 40 << true << false << QString() << 0;
        QTest::newRow("open folder") << Folder::Missing << 4 << 0 << 1 << -1 << false << true << QString() << 0;
        // xdg-open finds no program that shows folders (its exit code 3): a
        // box says so and the question comes again (answered Отмена).
        QTest::newRow("no file manager") << Folder::Missing << 4 << 3 << 2 << -1 << false << true
                                         << u"Не удалось открыть папку «"_s << 0;
        QTest::newRow("cancel") << Folder::Missing << kCancel << 0 << 1 << -1 << false << false << QString() << 0;
        QTest::newRow("has BD.sqlite") << Folder::WithStore << kCancel << 0 << 0 << 0 << true << false << QString()
                                       << 0;
        QTest::newRow("has BD.connection") << Folder::WithConnection << kCancel << 0 << 0 << -1 << true << false
                                           << QString() << 0;
        QTest::newRow("store cannot be made") << Folder::WithDanglingStore << 0 << 0 << 1 << -1 << false << false
                                              << u"Не удалось создать базу данных «"_s << 1;
        QTest::newRow("folder cannot be made") << Folder::Blocked << 0 << 0 << 0 << -1 << false << false
                                               << u"Не удалось создать папку «"_s << 1;
    }

    void firstStart()
    {
        QFETCH(Folder, folder);
        QFETCH(int, answer);
        QFETCH(int, openerExit);
        QFETCH(int, asked);
        QFETCH(int, graduates);
        QFETCH(bool, started);
        QFETCH(bool, opened);
        QFETCH(QString, failure);
        QFETCH(int, exitCode);

        Desk desk;
        QVERIFY(desk.home.isValid());
        const QString parent = QFileInfo(desk.dir).path();
        const QString &dir = desk.dir;
        const QString storePath = desk.store();
        switch (folder) {
        case Folder::Missing:
            break;
        case Folder::WithStore:
            QVERIFY(QDir().mkpath(dir));
            store::createEmpty(storePath);
            break;
        case Folder::WithConnection: {
            QVERIFY(QDir().mkpath(dir));
            QFile connection(dir + u"/BD.connection"_s);
            QVERIFY(connection.open(QIODevice::WriteOnly));
            connection.write("postgresql://server/vypusknik\n");
            break;
        }
        case Folder::WithDanglingStore:
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(QFile::link(desk.home.filePath(u"gone/BD.sqlite"_s), storePath));
            break;
        case Folder::Blocked: {
            QFile file(parent);
            QVERIFY(file.open(QIODevice::WriteOnly));
            break;
        }
        }
        qputenv("OPEN_EXIT", QByteArray::number(openerExit));

        LauncherUser user;
        user.answers = {answer};
        launcher::LaunchOptions options;
        options.startupId = "vypusknik-launcher-4711_TIME20261216";
        QCOMPARE(launch(desk, user, options), exitCode);
        QCOMPARE(user.errors.size(), failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty())
            QVERIFY2(user.errors[0].startsWith(failure), qPrintable(user.errors[0]));
        QCOMPARE(user.questions.size(), asked);
        for (int i = 0; i < asked; ++i) {
            QVERIFY2(user.questions[i].startsWith(u"Выпускник колледжа|"_s), qPrintable(user.questions[i]));
            QVERIFY2(user.questions[i].contains(u"«%1»"_s.arg(dir)), qPrintable(user.questions[i]));
            QCOMPARE(user.answersOffered[i], kFirstStartAnswers);
        }
        if (folder != Folder::Blocked)
            QVERIFY(QFileInfo(dir).isDir());

        if (graduates >= 0) {
            QCOMPARE(rowCount(storePath, u"Выпускник"_s), graduates);
            QCOMPARE(rowCount(storePath, u"Рез"_s), 4);
        } else if (folder != Folder::WithDanglingStore) {
            QVERIFY(!QFileInfo::exists(storePath));
        }

        // The question came again after each way in that did not lead to
        // a store, then the launcher started the program or ended.
        QStringList decided(std::max(asked - 1, 0), u"back"_s);
        decided << (started ? u"started"_s : u"quit"_s);
        QCOMPARE(m_decided, decided);
        if (started) {
            verifyStarted(desk);
            // The desktop's startup notification is the program's to end.
            QCOMPARE(readAll(desk.launchMark + u".id"_s), QString::fromLatin1(options.startupId));
        } else {
            QVERIFY(!QFileInfo::exists(desk.launchMark));
        }
        // The folder is opened before the launcher decides to end.
        QCOMPARE(QFileInfo::exists(desk.openMark), opened);
        if (opened)
            QCOMPARE(readAll(desk.openMark), dir);
    }

    // The real launcher on a real (virtual) X display, where Qt takes the
    // desktop's startup id out of the environment as the application
    // object is made: the program still gets it.
    void startupIdReachesTheProgram()
    {
        const QString xvfbRun = QStandardPaths::findExecutable(u"xvfb-run"_s);
        if (xvfbRun.isEmpty())
            QFAIL("xvfb-run is missing (package xvfb)");
        QTemporaryDir desk;
        QVERIFY(desk.isValid());
        // The launcher starts the program that lies beside it.
        const QString bin = desk.filePath(u"bin"_s);
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QFile::copy(QString::fromUtf8(VYP_LAUNCHER), bin + u"/vypusknik-launcher"_s));
        QFile(bin + u"/vypusknik-launcher"_s).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        const QString mark = desk.filePath(u"id"_s);
        writeScript(bin + u"/vypusknik"_s, "printf '%s' \"$DESKTOP_STARTUP_ID\" > \"$ID_MARK\"\n");
        QVERIFY(QDir().mkpath(desk.filePath(u"home/Vypusknik"_s)));
        QFile store(desk.filePath(u"home/Vypusknik/BD.sqlite"_s));
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.close();

        QProcess launcher;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, desk.filePath(u"home"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"DESKTOP_STARTUP_ID"_s, u"vypusknik-launcher-17_TIME42"_s);
        environment.insert(u"ID_MARK"_s, mark);
        launcher.setProcessEnvironment(environment);
        launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher.start(xvfbRun, {u"-a"_s, u"-s"_s, u"-screen 0 640x480x24"_s, bin + u"/vypusknik-launcher"_s});
        QVERIFY(launcher.waitForFinished(60000));
        QCOMPARE(launcher.exitCode(), 0);
        QTRY_COMPARE(readAll(mark), u"vypusknik-launcher-17_TIME42"_s);
    }

    // A connection made on the import's thread has the password asked on
    // the window thread; a new connection gets the one given before, a
    // refused one asks again; nothing is left once the launcher ends.
    void passwordSession()
    {
        LauncherUser user;
        user.passwords = {u"секрет"_s, u"второй"_s};
        setErrorReporter(&user);
        std::optional<QString> first;
        std::optional<QString> again;
        std::optional<QString> refused;
        std::optional<QString> otherUser;
        {
            const launcher::PasswordSession session;
            QVERIFY(bool(db::passwordPrompt()));
            std::unique_ptr<QThread> worker(QThread::create([&] {
                first = db::passwordPrompt()(u"db.local:5432"_s, u"vypusknik"_s, u"clerk"_s, QString());
                again = db::passwordPrompt()(u"db.local:5432"_s, u"vypusknik"_s, u"clerk"_s, QString());
                refused = db::passwordPrompt()(u"db.local:5432"_s, u"vypusknik"_s, u"clerk"_s, u"password authentication failed"_s);
                otherUser = db::passwordPrompt()(u"db.local:5432"_s, u"vypusknik"_s, u"admin"_s, QString());
            }));
            worker->start();
            QTRY_VERIFY(worker->isFinished());
        }
        setErrorReporter(nullptr);
        QCOMPARE(first, std::optional<QString>(u"секрет"_s));
        QCOMPARE(again, std::optional<QString>(u"секрет"_s));
        QCOMPARE(refused, std::optional<QString>(u"второй"_s));
        QCOMPARE(otherUser, std::optional<QString>()); // asked, and the dialog cancelled
        QCOMPARE(user.passwordsAsked, QStringList({u"clerk|"_s, u"clerk|password authentication failed"_s, u"admin|"_s}));
        for (QThread *thread : std::as_const(user.passwordThreads))
            QCOMPARE(thread, QThread::currentThread());
        QVERIFY(!db::passwordPrompt());
    }

    // From the first-start dialog to the program on the imported store: one
    // choice, one file, the report confirmed. The import runs on a thread of
    // its own with a bar per table, and the report shows what was skipped.
    void moveFromAccess()
    {
        Desk desk;
        QTemporaryDir elsewhere;
        LauncherUser user;
        user.answers = {kMoveFromAccess};
        user.accessFile = nwind();
        user.reportFile = elsewhere.filePath(u"отчёт.csv"_s);
        launcher::LaunchOptions options;
        options.import = northwindSetup(false);
        QThread *importThread = nullptr;
        const auto makeStore = options.import.makeStore;
        options.import.makeStore = [&](const QString &path) {
            importThread = QThread::currentThread();
            makeStore(path);
        };

        QCOMPARE(launch(desk, user, options), 0);
        QCOMPARE(user.errors, QStringList());
        QCOMPARE(user.questions.size(), 1);
        QCOMPARE(user.filesAsked.size(), 1);
        QVERIFY(importThread && importThread != QThread::currentThread());

        // The store holds the file's rows as the report counts them.
        const accessdb::File file(nwind());
        const QStringList expected{u"Shippers|3|3|0|"_s, u"Employees|9|4|5|"_s,
                                   u"Orders|%1|365|%2|"_s.arg(file.rowCount(u"Orders"_s)).arg(file.rowCount(u"Orders"_s) - 365)};
        QCOMPARE(user.reportSummaries.size(), 1);
        QVERIFY2(user.reportSummaries[0].contains(u"перенесено строк: 372 из %1, пропущено: %2"_s
                                                      .arg(3 + 9 + file.rowCount(u"Orders"_s))
                                                      .arg(5 + file.rowCount(u"Orders"_s) - 365)),
                 qPrintable(user.reportSummaries[0]));
        for (const QString &line : expected)
            QVERIFY2(user.reportTables.contains(line) || user.reportTables.filter(line).size() == 1,
                     qPrintable(user.reportTables.join(u'\n')));
        QCOMPARE(rowCount(desk.store(), u"Shippers"_s), 3);
        QCOMPARE(rowCount(desk.store(), u"Employees"_s), 4);
        QCOMPARE(rowCount(desk.store(), u"Orders"_s), 365);
        QCOMPARE(rowCount(desk.store(), u"Рез"_s), 4); // the program's own tables are there
        // Each skipped row with its reason.
        QCOMPARE(user.reportRows.size(), 5 + file.rowCount(u"Orders"_s) - 365);
        QVERIFY2(user.reportRows.filter(u"Employees|EmployeeID "_s).size() == 5, qPrintable(user.reportRows.join(u'\n')));
        QVERIFY2(user.reportRows.filter(u"Orders|OrderID "_s).first().contains(u"пропущена|"_s),
                 qPrintable(user.reportRows.filter(u"Orders"_s).first()));

        // A bar per table, full at the end, moved at least at the start and
        // the end of its table.
        QCOMPARE(user.progressWindows, 1);
        QCOMPARE(user.bars.keys().size(), 3);
        for (const char *table : {"Shippers", "Employees", "Orders"}) {
            const LauncherUser::Bar bar = user.bars.value(QString::fromLatin1(table));
            QVERIFY2(bar.updates >= 2, table);
            QCOMPARE(bar.value, bar.maximum);
        }
        QCOMPARE(user.bars.value(u"Orders"_s).maximum, int(file.rowCount(u"Orders"_s)));

        // "Сохранить отчёт…" wrote the CSV.
        QCOMPARE(user.reportSaved, user.reportFile);
        const QString csv = QString::fromUtf8(fileBytes(user.reportFile));
        QVERIFY2(csv.contains(u"Employees,таблица,,9,4,5"_s), qPrintable(csv.left(400)));

        // Then the program starts on the new store.
        QCOMPARE(m_decided, QStringList({u"started"_s}));
        verifyStarted(desk);
    }

    // Every failure says why in one box, leaves the folder as it was and
    // asks again; nothing starts.
    void moveFromAccessFails_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("programTables"); // the import reads the program's tables, not the northwind ones
        QTest::addColumn<QString>("because");     // in the box; empty: no box (the user gave up)

        QTest::newRow("no file chosen") << QString() << false << QString();
        QTest::newRow("not the graduates database") << nwind() << true << u"нет ни одной из таблиц «Специальность»"_s;
        QTest::newRow("not an Access file") << u"notes.mdb"_s << false << u"это не база данных Access"_s;
        QTest::newRow("no such file") << u"none.mdb"_s << false << u"нет такого файла"_s;
        // "Umsätze" cannot be read whole (its later pages are lost): the rows of the tables
        // before it were written and are undone.
        QTest::newRow("file cut short") << u"cut.mdb"_s << false << u"Umsätze"_s;
    }

    void moveFromAccessFails()
    {
        QFETCH(QString, file);
        QFETCH(bool, programTables);
        QFETCH(QString, because);

        Desk desk;
        QVERIFY(QDir().mkpath(desk.dir));
        // Something of the user's is in the folder already, and stays.
        QFile notes(desk.dir + u"/заметки.txt"_s);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("не трогать\n");
        notes.close();
        QString source = file;
        if (file == u"notes.mdb"_s) {
            source = desk.home.filePath(file);
            QFile text(source);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write(QByteArray("Это не база данных\n").repeated(300));
        } else if (file == u"none.mdb"_s) {
            source = desk.home.filePath(file);
        } else if (file == u"cut.mdb"_s) {
            source = desk.home.filePath(file);
            QFile cut(source);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write(withSalesCutShort(fileBytes(nwind())));
        }
        const QStringList before = folderState(desk.dir);

        LauncherUser user;
        user.answers = {kMoveFromAccess, kCancel};
        user.accessFile = source;
        launcher::LaunchOptions options;
        if (!programTables)
            options.import = northwindSetup(true);

        QCOMPARE(launch(desk, user, options), 0);
        QCOMPARE(user.questions.size(), 2); // asked again after the failure
        QCOMPARE(user.errors.size(), because.isEmpty() ? 0 : 1);
        if (!because.isEmpty()) {
            QVERIFY2(user.errors[0].startsWith(u"Не удалось перенести данные из «"_s), qPrintable(user.errors[0]));
            QVERIFY2(user.errors[0].contains(because), qPrintable(user.errors[0]));
        }
        QCOMPARE(user.reportSummaries, QStringList());
        QCOMPARE(folderState(desk.dir), before);
        verifyNothingStarted(desk);
    }

    // "Прервать" stops the import; the folder is as it was and the dialog
    // asks again.
    void moveFromAccessStopped()
    {
        Desk desk;
        QSemaphore gate;
        LauncherUser user;
        user.answers = {kMoveFromAccess, kCancel};
        user.accessFile = nwind();
        user.stopImport = true;
        // The import waits, once its store is made, until its window is
        // closed, so that it is stopped before its first row.
        user.onProgressClosed = [&gate] { gate.release(); };
        launcher::LaunchOptions options;
        options.import = northwindSetup(false, &gate);

        QCOMPARE(launch(desk, user, options), 0);
        QCOMPARE(user.errors, QStringList());
        QCOMPARE(user.progressWindows, 1);
        QCOMPARE(user.questions.size(), 2);
        QCOMPARE(user.reportSummaries, QStringList());
        QCOMPARE(folderState(desk.dir), QStringList());
        verifyNothingStarted(desk);
    }

    // "Прервать" in the middle of a slow table (each order takes the store a
    // good part of a second, the table minutes) stops it there, not after the
    // table: at once, no report, the folder as it was, and the dialog asks
    // again.
    void moveFromAccessStoppedInASlowTable()
    {
        Desk desk;
        LauncherUser user;
        user.answers = {kMoveFromAccess, kCancel};
        user.accessFile = nwind();
        user.stopWhen = [](const launcher::ImportProgressWindow &window) { return window.updates(u"Orders"_s) > 0; };
        launcher::LaunchOptions options;
        options.import = northwindSetup(false);
        const auto makeStore = options.import.makeStore;
        options.import.makeStore = [makeStore](const QString &path) {
            makeStore(path);
            const std::unique_ptr<db::Store> s = db::makeStore(path);
            s->open();
            s->execScript(uR"(CREATE TABLE "Slow" ("n" INTEGER);
                WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 200)
                INSERT INTO "Slow" SELECT n FROM k;
                CREATE TRIGGER "slow_orders" BEFORE INSERT ON "Orders" BEGIN
                  SELECT count(*) FROM "Slow" a, "Slow" b, "Slow" c;
                END;)"_s);
            s->close();
        };

        QCOMPARE(launch(desk, user, options), 0);
        // Stopped within a few of its rows (a generous deadline on a busy
        // machine), not after the table's hundreds.
        QVERIFY(user.stopped.isValid());
        QVERIFY2(user.stopped.elapsed() < 10000, qPrintable(QString::number(user.stopped.elapsed())));
        QCOMPARE(user.errors, QStringList());
        QCOMPARE(user.progressWindows, 1);
        QCOMPARE(user.questions.size(), 2);
        QCOMPARE(user.reportSummaries, QStringList());
        QCOMPARE(folderState(desk.dir), QStringList());
        verifyNothingStarted(desk);
    }

    // The report window closed by its frame is going back, not starting the
    // program: the store the import made goes again and the dialog asks again.
    void reportClosedByItsFrameGoesBack()
    {
        Desk desk;
        LauncherUser user;
        user.answers = {kMoveFromAccess, kCancel};
        user.accessFile = nwind();
        user.closeReport = true;
        launcher::LaunchOptions options;
        options.import = northwindSetup(false);

        QCOMPARE(launch(desk, user, options), 0);
        QCOMPARE(user.errors, QStringList());
        QCOMPARE(user.reportSummaries.size(), 1);
        QCOMPARE(user.questions.size(), 2);
        QCOMPARE(folderState(desk.dir), QStringList());
        verifyNothingStarted(desk);
    }

    // A file's, a folder's or a server's name shows as it is in every box
    // and window of the launcher, never taken for markup: the default
    // reporter's own boxes, read through the prompts seam.
    void namesShowAsPlainText_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("name"); // a part of the name
        const QStringList ways{u"question"_s,        u"folder not made"_s,  u"store not made"_s,
                               u"folder not opened"_s, u"not an Access file"_s, u"program not started"_s,
                               u"server's folder"_s, u"login dialog"_s, u"server wait"_s};
        for (const QString &way : ways) {
            QTest::addRow("%s, tags", qPrintable(way)) << way << u"<b>Архив</b>"_s;
            QTest::addRow("%s, entity", qPrintable(way)) << way << u"a&lt;b"_s;
        }
    }

    void namesShowAsPlainText()
    {
        QFETCH(QString, way);
        QFETCH(QString, name);
        Desk desk(name);
        QVERIFY(desk.home.isValid());
        LauncherUser user;
        user.realBoxes = true;
        launcher::LaunchOptions options;
        QString program;
        QString shown = desk.dir; // what a box or window must show whole
        qputenv("OPEN_EXIT", "0");
        if (way == u"question"_s) {
            user.answers = {kCancel};
        } else if (way == u"folder not made"_s) {
            QVERIFY(QDir().mkpath(QFileInfo(QFileInfo(desk.dir).path()).path()));
            QFile blocking(QFileInfo(desk.dir).path());
            QVERIFY(blocking.open(QIODevice::WriteOnly));
        } else if (way == u"store not made"_s) {
            QVERIFY(QDir().mkpath(desk.dir));
            QVERIFY(QFile::link(desk.home.filePath(u"gone/BD.sqlite"_s), desk.store()));
            user.answers = {0};
            shown = desk.store();
        } else if (way == u"folder not opened"_s) {
            qputenv("OPEN_EXIT", "3");
            user.answers = {4, kCancel};
        } else if (way == u"not an Access file"_s) {
            user.accessFile = desk.home.filePath(name + u".mdb"_s);
            QVERIFY(QDir().mkpath(QFileInfo(user.accessFile).path()));
            QFile text(user.accessFile);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write(QByteArray("Это не база данных\n").repeated(300));
            user.answers = {kMoveFromAccess, kCancel};
            shown = user.accessFile;
        } else if (way == u"program not started"_s) {
            QVERIFY(QDir().mkpath(desk.dir));
            store::createEmpty(desk.store());
            program = desk.home.filePath(name + u"/vypusknik"_s);
            shown = program;
        } else if (way == u"server's folder"_s) {
            // A socket folder with no server in it: libpq names it in its
            // message, which the box and the form show after the program's
            // sentence.
            ServerSettings typed;
            typed.host = desk.home.filePath(name);
            typed.database = name;
            typed.user = u"clerk"_s;
            user.serverForms = {typed, std::nullopt};
            user.answers = {kJoinServer, kCancel};
            shown = typed.host;
        } else if (way == u"login dialog"_s) {
            shown = desk.home.filePath(name + u"/.s.PGSQL.5432"_s);
            setErrorReporter(&user);
            const std::optional<QString> password = errorReporter().askPassword(
                desk.home.filePath(name), name, u"clerk"_s, u"connection to server on socket \"%1\" failed"_s.arg(shown));
            setErrorReporter(nullptr);
            QCOMPARE(password, std::optional<QString>());
            QCOMPARE(user.passwordsAsked.size(), 1);
        } else if (way == u"server wait"_s) {
            // The program's wait for a slow server names it.
            shown = desk.home.filePath(name);
            setErrorReporter(&user);
            const std::function<void()> takeAway = errorReporter().showServerWait(shown, [] {});
            setErrorReporter(nullptr);
            const QList<ServerWaitBox *> boxes = findServerWaitBoxes();
            QCOMPARE(boxes.size(), 1);
            user.noteLabels(*boxes.first());
            takeAway();
            QCOMPARE(findServerWaitBoxes().size(), 0);
        }
        if (way != u"login dialog"_s && way != u"server wait"_s)
            launch(desk, user, options, program);

        QVERIFY2(!user.labelsShown.filter(shown).isEmpty(), qPrintable(user.labelsShown.join(u'\n')));
        QCOMPARE(user.labelsShown, user.labelTexts);
        // Each way showed what it is about in a box or window of its own.
        if (way == u"question"_s)
            QCOMPARE(user.questions.size(), 1);
        else if (way != u"login dialog"_s && way != u"server wait"_s)
            QVERIFY2(!user.errors.filter(shown).isEmpty(), qPrintable(user.errors.join(u'\n')));
    }

    // Names from the Access file show as they are in the report window,
    // never as markup.
    void reportShowsNamesAsPlainText()
    {
        accessdb::ImportReport report;
        report.source = u"/home/office/<b>BD</b>.mdb"_s;
        report.target = u"BD.sqlite"_s;
        accessdb::TableReport table;
        table.table = u"<i>Выпускник</i>"_s;
        table.imported = true;
        table.read = 1;
        table.skipped = 1;
        table.skippedRows = {{u"Код <u>1</u>"_s, u"<a href=\"x\">причина</a>"_s}};
        report.tables = {table};
        report.extraTables = {u"<img src=\"x\">Архив"_s};
        launcher::ImportReportWindow window(report, QDir::tempPath());
        QCOMPARE(window.summaryLabel()->textFormat(), Qt::PlainText);
        QVERIFY(window.summaryLabel()->text().contains(u"/home/office/<b>BD</b>.mdb"_s));
        int tips = 0;
        for (const QTableWidget *view : {window.tablesView(), window.rowsView()}) {
            for (int r = 0; r < view->rowCount(); ++r) {
                for (int c = 0; c < view->columnCount(); ++c) {
                    const QTableWidgetItem *item = view->item(r, c);
                    if (!item || item->text().isEmpty())
                        continue;
                    // What the tip shows is the cell's text, letter for letter.
                    QTextDocument shown;
                    if (Qt::mightBeRichText(item->toolTip()))
                        shown.setHtml(item->toolTip());
                    else
                        shown.setPlainText(item->toolTip());
                    QCOMPARE(shown.toPlainText(), item->text());
                    ++tips;
                }
            }
        }
        QVERIFY(tips >= 6);
        for (const QLabel *label : window.findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TestLauncher)
#include "test_launcher.moc"
