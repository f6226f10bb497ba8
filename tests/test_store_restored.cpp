// A store file restored from a backup (moved over the store) while the
// program runs, and the program then ending abnormally: the restored file
// stays whole for a second reader meanwhile and for the next start, since
// no committed change of the program is left in a log beside the store. A
// backup copied over the store (the same file, the same folder) is refused
// the next post, also when another desk committed before the copy, and
// stays byte for byte the backup; a copy landing while a desk's own post
// is under way fails that post; a desk that only waits lets go of the old
// log by itself, so a desk started on the copy works on it alone; two desks
// posting in turn are never refused. The
// program runs as a real second process (the data module in store_poster,
// or the program itself); SIGTERM and SIGHUP end the program as closing its
// main window does. A store the program may only read leaves no log behind.
#include "db/connection.h"
#include "db/dataset.h"
#include "db/errors.h"
#include "db/sqlite/overwrite_guard.h"
#include "db/sqlite/sqlite_store.h"
#include "store_making/store_maker.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What an independent reader (the sqlite3 shell, another desk) sees of a file.
struct ReaderView {
    QString integrity;
    QStringList surnames;
};

ReaderView readerView(const QString &path)
{
    ReaderView view;
    sqlite3 *db = nullptr;
    // Opened as the sqlite3 shell opens a file (read-write, so that it
    // cleans up its log and index when it closes).
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        view.integrity = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return view;
    }
    const auto rows = [db](const char *sql, QStringList &out) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            out << QString::fromUtf8(sqlite3_errmsg(db));
            return;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        if (rc != SQLITE_DONE)
            out << QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
    };
    QStringList integrity;
    rows("PRAGMA integrity_check", integrity);
    view.integrity = integrity.join(u'\n');
    rows("SELECT \"Фамилия\" FROM \"Выпускник\" ORDER BY \"Код\"", view.surnames);
    sqlite3_close_v2(db);
    return view;
}

// A backup of the same layout with rows of its own, larger than the store
// it replaces, fully written into the file.
QStringList makeBackup(const QString &path)
{
    store::createEmpty(path);
    db::Connection c(u"backup"_s, path);
    c.open();
    QStringList surnames;
    for (int i = 0; i < 400; ++i) {
        const QString surname = u"Восстановленный%1"_s.arg(i);
        c.exec(uR"(INSERT INTO "Выпускник" ("Фамилия", "Имя", "Отчество") VALUES (?, ?, ?))"_s,
               {surname, QString(40, u'и'), QString(40, u'о')});
        surnames << surname;
    }
    c.exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    return surnames;
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).exists() ? QFileInfo(path).size() : -1;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a file written now gets a status-change time later than path's
// by more than slackNs.
bool changedAfter(const QString &scratch, const QString &path, qint64 slackNs = 0)
{
    QFile file(scratch);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("tick") != 4)
        return false;
    file.close();
    struct stat now, then;
    if (::stat(QFile::encodeName(scratch).constData(), &now) != 0
        || ::stat(QFile::encodeName(path).constData(), &then) != 0)
        return false;
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return ns(now.st_ctim) > ns(then.st_ctim) + slackNs;
}

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Runs one statement on a file as another program would, closing it again
// (its log written into the file and removed).
bool execOn(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    return sqlite3_close(db) == SQLITE_OK && ok;
}

// A desk of the program in a process of its own (store_poster posts): each
// line it is given is posted as the surname of its graduate, and it answers
// "posted" or "refused: " with the message.
// A store made afresh in a folder of its own, and a backup of it beside it
// holding the first graduate's surname of then ("Резервная").
struct StoreWithBackup {
    QTemporaryDir dir;
    QString store = dir.filePath(u"BD.sqlite"_s);
    QString backup = dir.filePath(u"backup.sqlite"_s);
    bool made()
    {
        if (!dir.isValid())
            return false;
        store::createDemo(store);
        return QFile::copy(store, backup)
            && execOn(backup, "UPDATE \"Выпускник\" SET \"Фамилия\" = 'Резервная' WHERE \"Код\" = "
                              "(SELECT min(\"Код\") FROM \"Выпускник\")");
    }
};

class Desk {
public:
    Desk(const QString &store, int graduate)
    {
        m_process.start(QString::fromUtf8(VYP_STORE_POSTER), {u"posts"_s, store, QString::number(graduate)});
    }
    ~Desk()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool started() { return m_process.waitForStarted(10000); }
    QString post(const QString &surname)
    {
        m_process.write((surname + u'\n').toUtf8());
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000))
                return u"no answer: "_s + QString::fromUtf8(m_process.readAllStandardError());
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Ends the desk as closing the program does (its input ends), or kills it.
    bool end(bool killed)
    {
        if (killed)
            m_process.kill();
        else
            m_process.closeWriteChannel();
        return m_process.waitForFinished(30000)
            && (killed ? m_process.exitStatus() == QProcess::CrashExit
                       : m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0);
    }

private:
    QProcess m_process;
};

} // namespace

class TestStoreRestored : public QObject {
    Q_OBJECT

    // Starts the program itself on the store in folder and waits until its
    // main window is up (the store open, the data module read); what it
    // said so far is put into said.
    static bool startProgram(QProcess &program, const QString &folder, QByteArray *said)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"QT_LOGGING_RULES"_s, u"vypusknik.startup.info=true"_s);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder);
        program.setReadChannel(QProcess::StandardError);
        program.start(QString::fromUtf8(VYP_PROGRAM), {});
        if (!program.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!said->contains("main window shown")) {
            if (t.elapsed() > 60000 || program.state() != QProcess::Running)
                return false;
            program.waitForReadyRead(1000);
            *said += program.readAllStandardError();
        }
        return program.state() == QProcess::Running;
    }

private slots:
    void restoredStoreSurvivesAKilledProgram_data()
    {
        QTest::addColumn<int>("endSignal"); // ends the program's next start
        QTest::newRow("next start ended by SIGTERM") << int(SIGTERM);
        QTest::newRow("next start ended by SIGHUP") << int(SIGHUP);
    }

    void restoredStoreSurvivesAKilledProgram()
    {
        QFETCH(int, endSignal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString store = dir.filePath(u"BD.sqlite"_s);
        const QString backup = dir.filePath(u"backup.sqlite"_s);
        store::createDemo(store);
        const QStringList restored = makeBackup(backup);

        QProcess poster;
        poster.start(QString::fromUtf8(VYP_STORE_POSTER), {u"post"_s, store});
        QVERIFY(poster.waitForStarted());
        QVERIFY2(poster.waitForReadyRead(60000), poster.readAllStandardError().constData());
        QCOMPARE(poster.readAllStandardOutput(), QByteArray("posted\n"));
        // The post is in the file itself; the log holds nothing.
        QCOMPARE(sizeOf(store + u"-wal"_s), 0);
        QCOMPARE(readerView(store).surnames.first(), u"Записанная"_s);

        // The backup is restored over the store while the program runs.
        QCOMPARE(std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(store).constData()), 0);
        // The program lets go of the old file's log and index.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(store + u"-shm"_s), 10000);
        const ReaderView meanwhile = readerView(store);
        QCOMPARE(meanwhile.integrity, u"ok"_s);
        QCOMPARE(meanwhile.surnames, restored);

        // The program ends abnormally.
        poster.kill();
        QVERIFY(poster.waitForFinished());
        QCOMPARE(poster.exitStatus(), QProcess::CrashExit);

        // The next start finds the backup whole, with its own rows only, and
        // ends as closing its main window would.
        QProcess program;
        QByteArray said;
        QVERIFY2(startProgram(program, dir.path(), &said), said.constData());
        QCOMPARE(::kill(pid_t(program.processId()), endSignal), 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // A normal end removes the log and index.
        for (const char *suffix : {"-wal", "-shm"})
            QVERIFY2(!QFile::exists(store + QLatin1String(suffix)), suffix);
        const ReaderView after = readerView(store);
        QCOMPARE(after.integrity, u"ok"_s);
        QCOMPARE(after.surnames, restored);
    }

    // A backup copied over the store while a desk runs: the file and its
    // folder stay the same, only the pages change. The desk's next post is
    // refused as after a backup moved over the store, and the file stays the
    // backup byte for byte, also after the desk ends.
    void copiedBackupIsRefused_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<bool>("otherDeskPosted"); // after the desk's post, before the copy
        QTest::addColumn<bool>("rollbackJournal"); // the backup made by VACUUM INTO, in that mode
        QTest::newRow("the desk then ends normally") << false << false << false;
        QTest::newRow("the desk is then killed") << true << false << false;
        QTest::newRow("another desk posted before the copy") << false << true << false;
        QTest::newRow("another desk posted before the copy, the desk is then killed") << true << true << false;
        QTest::newRow("a backup in rollback-journal mode, another desk posted before the copy")
            << false << true << true;
    }

    void copiedBackupIsRefused()
    {
        QFETCH(bool, killed);
        QFETCH(bool, otherDeskPosted);
        QFETCH(bool, rollbackJournal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString store = dir.filePath(u"BD.sqlite"_s);
        const QString backup = dir.filePath(u"backup.sqlite"_s);
        store::createDemo(store);
        // Yesterday's backup: the same store with the first graduate's
        // surname of then, as large as the store itself (or, made by VACUUM
        // INTO, a file in rollback-journal mode).
        if (rollbackJournal)
            QVERIFY(execOn(store, QByteArray("VACUUM INTO '" + QFile::encodeName(backup) + "'").constData()));
        else
            QVERIFY(QFile::copy(store, backup));
        QVERIFY(execOn(backup, "UPDATE \"Выпускник\" SET \"Фамилия\" = 'Резервная' WHERE \"Код\" = "
                               "(SELECT min(\"Код\") FROM \"Выпускник\")"));
        QVERIFY(!QFile::exists(backup + u"-wal"_s));
        const QByteArray saved = contentsOf(backup);
        QCOMPARE(saved.at(18), rollbackJournal ? '\1' : '\2');
        if (!rollbackJournal)
            QCOMPARE(saved.size(), sizeOf(store));

        Desk desk(store, 1);
        QVERIFY(desk.started());
        QCOMPARE(desk.post(u"Записанная"_s), u"posted"_s);
        QCOMPARE(readerView(store).surnames.first(), u"Записанная"_s);
        // Another desk's commit changes the file too: the copy must not be
        // taken for it.
        std::unique_ptr<Desk> other;
        if (otherDeskPosted) {
            other = std::make_unique<Desk>(store, 2);
            QVERIFY(other->started());
            QCOMPARE(other->post(u"Другая"_s), u"posted"_s);
            // The copy comes a while after that commit (the file system may
            // stamp a commit's last step up to a tick or more early, so
            // that a copy right after it cannot be told from it).
            QTRY_VERIFY(changedAfter(dir.filePath(u"tick"_s), store + u"-wal"_s,
                                     db::sqlite::OverwriteGuard::kStampSlackNs));
        }

        // Restored with cp: the same file (inode) in the same folder.
        const ino_t inode = inodeOf(store);
        QProcess cp;
        cp.start(u"cp"_s, {backup, store});
        QVERIFY(cp.waitForFinished(30000));
        QCOMPARE(cp.exitCode(), 0);
        QCOMPARE(inodeOf(store), inode);

        QCOMPARE(desk.post(u"Поверх"_s),
                 u"refused: ADOTablevbip: Файл базы данных \"%1\" заменён или удалён, пока программа работала; "
                 u"перезапустите программу."_s.arg(QFileInfo(store).absoluteFilePath()));
        QCOMPARE(contentsOf(store), saved);
        if (other) {
            QCOMPARE(other->post(u"Поверх другой"_s),
                     u"refused: ADOTablevbip: Файл базы данных \"%1\" заменён или удалён, пока программа работала; "
                     u"перезапустите программу."_s.arg(QFileInfo(store).absoluteFilePath()));
            QCOMPARE(contentsOf(store), saved);
            QVERIFY(other->end(killed));
        }
        QVERIFY(desk.end(killed));
        QCOMPARE(contentsOf(store), saved);
        const ReaderView after = readerView(store);
        QCOMPARE(after.integrity, u"ok"_s);
        QCOMPARE(after.surnames.first(), u"Резервная"_s);
    }

    // A backup copied over the store while a post of the desk is under way:
    // after the desk looked at the file, before its transaction commits. The
    // commit becomes a rollback; the post is refused, the record stays in
    // edit, the log goes with the old file, and the file stays the backup
    // byte for byte (no page of the old file written into it).
    void backupCopiedDuringACommitIsRefused()
    {
        StoreWithBackup files;
        QVERIFY(files.made());
        const QString &store = files.store, &backup = files.backup;
        const QByteArray saved = contentsOf(backup);
        const QStringList restored = readerView(backup).surnames;

        db::Connection conn(u"desk"_s, store);
        conn.open();
        auto *sqliteStore = dynamic_cast<db::sqlite::SqliteStore *>(conn.store());
        QVERIFY(sqliteStore);
        db::Table graduates(u"ADOTablevbip"_s, &conn, u"Выпускник"_s);
        graduates.open();
        graduates.last();
        const QString surname = graduates.fieldByName(u"Фамилия"_s)->asString();

        // The copy is made as cp makes it, as the desk's row is written.
        struct Copy {
            QString target;
            QByteArray contents;
            bool done = false;
        } copy{store, saved};
        sqlite3_update_hook(
            sqliteStore->handle(),
            [](void *p, int, const char *, const char *, sqlite3_int64) {
                auto *c = static_cast<Copy *>(p);
                if (!c->done) {
                    c->done = true;
                    QFile target(c->target);
                    if (target.open(QIODevice::WriteOnly | QIODevice::Truncate))
                        target.write(c->contents);
                }
            },
            &copy);

        graduates.edit();
        graduates.fieldByName(u"Фамилия"_s)->setAsString(u"Поверх"_s);
        QString told;
        try {
            graduates.post();
        } catch (const db::DbError &e) {
            told = e.message();
        }
        sqlite3_update_hook(sqliteStore->handle(), nullptr, nullptr);
        QVERIFY(copy.done);
        QCOMPARE(told, u"ADOTablevbip: Файл базы данных \"%1\" заменён или удалён, пока программа работала; "
                       u"перезапустите программу."_s.arg(QFileInfo(store).absoluteFilePath()));
        QCOMPARE(graduates.state(), db::DatasetState::Edit);
        QCOMPARE(graduates.fieldByName(u"Фамилия"_s)->asString(), u"Поверх"_s);
        QCOMPARE(contentsOf(store), saved);
        // The old file's log is not beside the copy for the next opener.
        QVERIFY(!QFile::exists(store + u"-wal"_s));

        graduates.cancel();
        QCOMPARE(graduates.fieldByName(u"Фамилия"_s)->asString(), surname);
        graduates.close();
        conn.close();
        QCOMPARE(contentsOf(store), saved);
        const ReaderView after = readerView(store);
        QCOMPARE(after.integrity, u"ok"_s);
        QCOMPARE(after.surnames, restored);
    }

    // Another connection committed since the desk last looked, and its
    // checkpoint wrote the file and cut the log; the file system may stamp
    // that cut a tick before the file's last write (its coarse clock lags
    // behind the fine one). A copy made a while after that cut, or one
    // keeping its source's older time (cp -p), is still told from the
    // commit.
    void othersCommitThenTheFileIsLookedAt_data()
    {
        QTest::addColumn<int>("copy"); // 0 none, 1 as cp does, 2 as cp -p does
        QTest::addColumn<qint64>("fileAfterCutNs"); // the file's time less the cut's
        QTest::newRow("the commit, its cut stamped a tick early") << 0 << qint64(4000000);
        QTest::newRow("the commit, its cut stamped late on a busy machine") << 0 << qint64(30000000);
        QTest::newRow("a copy two seconds after the cut") << 1 << qint64(2000000000);
        QTest::newRow("a copy keeping an older time") << 2 << qint64(0);
    }

    void othersCommitThenTheFileIsLookedAt()
    {
        QFETCH(int, copy);
        QFETCH(qint64, fileAfterCutNs);
        StoreWithBackup files;
        QVERIFY(files.made());
        const QString &store = files.store, &backup = files.backup;

        const auto openOn = [&store](sqlite3 **db) {
            return sqlite3_open_v2(QFile::encodeName(store).constData(), db, SQLITE_OPEN_READWRITE, nullptr);
        };
        sqlite3 *desk = nullptr, *other = nullptr;
        QCOMPARE(openOn(&desk), SQLITE_OK);
        const auto closeDesk = qScopeGuard([&] { sqlite3_close_v2(desk); });
        QCOMPARE(openOn(&other), SQLITE_OK);
        const auto closeOther = qScopeGuard([&] { sqlite3_close_v2(other); });
        QCOMPARE(sqlite3_exec(desk, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
        db::sqlite::OverwriteGuard guard(desk, store);
        guard.remember();

        // The other desk's post, copied into the file, the log cut.
        QCOMPARE(sqlite3_exec(other, "UPDATE \"Выпускник\" SET \"Фамилия\" = 'Чужая' WHERE \"Код\" = "
                                     "(SELECT max(\"Код\") FROM \"Выпускник\")",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_wal_checkpoint_v2(other, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(sizeOf(store + u"-wal"_s), 0);
        if (copy) {
            QFile target(store);
            QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray saved = contentsOf(backup);
            QCOMPARE(target.write(saved), saved.size());
        }
        // The times as the file system gave them.
        struct stat file;
        QCOMPARE(::stat(QFile::encodeName(store).constData(), &file), 0);
        const auto at = [](qint64 ns) { return timespec{time_t(ns / 1000000000), long(ns % 1000000000)}; };
        const qint64 written = qint64(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec;
        if (copy == 2) {
            // Yesterday's backup, its times kept.
            const timespec yesterday = at(written - qint64(24) * 3600 * 1000000000);
            const timespec times[2] = {yesterday, yesterday};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(store).constData(), times, 0), 0);
        } else {
            const timespec cut = at(written - fileAfterCutNs);
            const timespec times[2] = {cut, cut};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(store + u"-wal"_s).constData(), times, 0), 0);
        }
        QCOMPARE(guard.overwritten(), copy != 0);
    }

    // A backup copied over the store while a desk only waits (its event
    // loop running, no post coming): the desk lets go of the old log and
    // index by itself, so that a desk started on the copy makes its own and
    // works on the copy alone.
    void idleDeskLetsGoOfCopiedOverStore()
    {
        StoreWithBackup files;
        QVERIFY(files.made());
        const QString &store = files.store, &backup = files.backup;
        const QStringList restored = readerView(backup).surnames;

        QProcess idle;
        idle.start(QString::fromUtf8(VYP_STORE_POSTER), {u"post"_s, store});
        QVERIFY(idle.waitForStarted());
        QVERIFY2(idle.waitForReadyRead(60000), idle.readAllStandardError().constData());
        QCOMPARE(idle.readAllStandardOutput(), QByteArray("posted\n"));
        QVERIFY(QFile::exists(store + u"-shm"_s));

        QProcess cp;
        cp.start(u"cp"_s, {backup, store});
        QVERIFY(cp.waitForFinished(30000));
        QCOMPARE(cp.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(store + u"-shm"_s), 10000);

        Desk next(store, 2);
        QVERIFY(next.started());
        QCOMPARE(next.post(u"После"_s), u"posted"_s);
        // The copy with that one post: its own first graduate, as many
        // graduates, one of them renamed.
        const ReaderView after = readerView(store);
        QCOMPARE(after.integrity, u"ok"_s);
        QCOMPARE(after.surnames.size(), restored.size());
        QCOMPARE(after.surnames.first(), u"Резервная"_s);
        QCOMPARE(after.surnames.count(u"После"_s), 1);
        int differing = 0;
        for (qsizetype i = 0; i < restored.size(); ++i)
            differing += after.surnames[i] != restored[i];
        QCOMPARE(differing, 1);
        idle.kill();
        QVERIFY(idle.waitForFinished());
    }

    // Two desks posting in turn, and another program adding rows now and
    // then, change the file's time and size at every commit: none of that is
    // taken for a copied backup.
    void desksPostingInTurnAreNotRefused()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString store = dir.filePath(u"BD.sqlite"_s);
        store::createDemo(store);
        Desk first(store, 1), second(store, 2);
        QVERIFY(first.started());
        QVERIFY(second.started());
        for (int round = 0; round < 20; ++round) {
            QCOMPARE(first.post(u"Первая%1"_s.arg(round)), u"posted"_s);
            QCOMPARE(second.post(u"Вторая%1"_s.arg(round)), u"posted"_s);
            // Now and then another program (the sqlite3 shell, say) adds
            // graduates, and the file grows.
            if (round % 5 == 4)
                QVERIFY(execOn(store, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                                      "INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\") "
                                      "SELECT 'Добавленный', printf('%.40c', 'и') FROM n"));
        }
        QVERIFY(first.end(false));
        QVERIFY(second.end(false));
        const ReaderView after = readerView(store);
        QCOMPARE(after.integrity, u"ok"_s);
        QCOMPARE(after.surnames.mid(0, 2), (QStringList{u"Первая19"_s, u"Вторая19"_s}));
    }

    void readOnlyStoreLeavesNoLog()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString store = dir.filePath(u"BD.sqlite"_s);
        store::createDemo(store);
        const int graduates = readerView(store).surnames.size();
        QVERIFY(graduates > 0);
        QVERIFY(QFile::setPermissions(store, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // The superuser may write any file: the program then runs as a user
        // for whom the store is read-only (the folder stays writable).
        QStringList command{QString::fromUtf8(VYP_STORE_POSTER), u"read"_s, store};
        if (::geteuid() == 0) {
            QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
            command = QStringList{u"runuser"_s, u"-u"_s, u"nobody"_s, u"--"_s} + command;
        }
        QProcess reader;
        reader.start(command.takeFirst(), command);
        QVERIFY(reader.waitForFinished(60000));
        QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0,
                 reader.readAllStandardError().constData());
        QCOMPARE(reader.readAllStandardOutput().trimmed().toInt(), graduates);
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QVERIFY2(!QFile::exists(store + QLatin1String(suffix)), suffix);
    }
};

QTEST_GUILESS_MAIN(TestStoreRestored)
#include "test_store_restored.moc"
