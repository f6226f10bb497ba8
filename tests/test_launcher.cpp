// The desktop entry's launcher: with a store in the folder it starts the
// program there at once; without one it asks once and creates the empty or
// the demo store, opens the folder, or does nothing. The program and the
// desktop's opener are stand-in scripts that note where and how they ran.

#include "prompts/error_reporter.h"
#include "store_making/store_maker.h"
#include "launcher/first_start.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Answers the launcher's question as told and records what it was asked.
class AnsweringReporter : public ErrorReporter {
public:
    int answer = -1;
    QStringList questions;  // "caption|text"
    QStringList answersOffered;
    QStringList errors;

    void reportError(const QString &message) override { errors << message; }
    int choose(const QString &caption, const QString &text, const QStringList &answers) override
    {
        questions << caption + QLatin1Char('|') + text;
        answersOffered = answers;
        return answer;
    }
};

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

} // namespace

Q_DECLARE_METATYPE(Folder)

class TestLauncher : public QObject {
    Q_OBJECT

    QTemporaryDir m_tools;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tools.isValid());
        // The program and xdg-open (which opens a folder in the desktop's
        // file manager) note their working folder and argument.
        writeScript(m_tools.filePath(u"vypusknik"_s), "pwd > \"$LAUNCH_MARK\"\n");
        writeScript(m_tools.filePath(u"xdg-open"_s), "printf '%s' \"$1\" > \"$OPEN_MARK\"\n");
        qputenv("PATH", m_tools.path().toLocal8Bit() + ':' + qgetenv("PATH"));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
    }

    void firstStart_data()
    {
        QTest::addColumn<Folder>("folder");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("graduates");  // in the new BD.sqlite; -1: none made
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("failed");

        // answer: 0 empty store, 1 demo store, 2 open the folder, 3 Отмена
        // (also what closing the dialog gives)
        QTest::newRow("empty store") << Folder::Missing << 0 << true << 0 << true << false << false;
        QTest::newRow("demo store") << Folder::Missing << 1 << true << 40 << true << false << false;
        QTest::newRow("open folder") << Folder::Missing << 2 << true << -1 << false << true << false;
        QTest::newRow("cancel") << Folder::Missing << 3 << true << -1 << false << false << false;
        QTest::newRow("has BD.sqlite") << Folder::WithStore << 3 << false << 0 << true << false << false;
        QTest::newRow("has BD.connection") << Folder::WithConnection << 3 << false << -1 << true << false << false;
        QTest::newRow("store cannot be made") << Folder::WithDanglingStore << 0 << true << -1 << false << false << true;
        QTest::newRow("folder cannot be made") << Folder::Blocked << 0 << false << -1 << false << false << true;
    }

    void firstStart()
    {
        QFETCH(Folder, folder);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, graduates);
        QFETCH(bool, started);
        QFETCH(bool, opened);
        QFETCH(bool, failed);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        // A folder not there yet, under a name with Cyrillic and a blank.
        const QString parent = home.filePath(u"Мои документы"_s);
        const QString dir = parent + u"/Vypusknik"_s;
        const QString storePath = dir + u"/BD.sqlite"_s;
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
            QVERIFY(QFile::link(home.filePath(u"gone/BD.sqlite"_s), storePath));
            break;
        case Folder::Blocked: {
            QFile file(parent);
            QVERIFY(file.open(QIODevice::WriteOnly));
            break;
        }
        }
        const QString launchMark = home.filePath(u"launched"_s);
        const QString openMark = home.filePath(u"opened"_s);
        qputenv("LAUNCH_MARK", launchMark.toLocal8Bit());
        qputenv("OPEN_MARK", openMark.toLocal8Bit());

        AnsweringReporter reporter;
        reporter.answer = answer;
        setErrorReporter(&reporter);
        const int exitCode = launcher::launch(dir, m_tools.filePath(u"vypusknik"_s));
        setErrorReporter(nullptr);

        QCOMPARE(exitCode, failed ? 1 : 0);
        QCOMPARE(reporter.errors.size(), failed ? 1 : 0);
        QCOMPARE(reporter.questions.size(), asked ? 1 : 0);
        if (asked) {
            QVERIFY2(reporter.questions[0].startsWith(u"Выпускник колледжа|"_s), qPrintable(reporter.questions[0]));
            QVERIFY2(reporter.questions[0].contains(u"«%1»"_s.arg(dir)), qPrintable(reporter.questions[0]));
            QCOMPARE(reporter.answersOffered,
                     QStringList({u"Создать пустую базу"_s, u"Создать демонстрационную базу"_s,
                                  u"Открыть папку"_s, u"Отмена"_s}));
        }
        if (folder != Folder::Blocked)
            QVERIFY(QFileInfo(dir).isDir());

        if (graduates >= 0) {
            QCOMPARE(rowCount(storePath, u"Выпускник"_s), graduates);
            QCOMPARE(rowCount(storePath, u"Рез"_s), 4);
        } else if (folder != Folder::WithDanglingStore) {
            QVERIFY(!QFileInfo::exists(storePath));
        }

        if (started) {
            QTRY_VERIFY(QFileInfo::exists(launchMark) && !readAll(launchMark).isEmpty());
            QCOMPARE(QFileInfo(readAll(launchMark)).canonicalFilePath(), QFileInfo(dir).canonicalFilePath());
        }
        if (opened) {
            QTRY_VERIFY(QFileInfo::exists(openMark) && !readAll(openMark).isEmpty());
            QCOMPARE(readAll(openMark), dir);
        }
        // The stand-ins answer within milliseconds; give a wrong start time to show.
        QTest::qWait(300);
        QCOMPARE(QFileInfo::exists(launchMark), started);
        QCOMPARE(QFileInfo::exists(openMark), opened);
    }
};

QTEST_MAIN(TestLauncher)
#include "test_launcher.moc"
