// The program itself, started on a store on the server (BD.connection) with
// no password to hand: it asks in its login dialog before the main window
// shows. SIGTERM or SIGHUP while that dialog is open ends it as closing its
// main window does: the dialog closes, no other box shows, and the program
// ends at once with exit code 0. The program tells when it asks through its
// start-up log category (QT_LOGGING_RULES), on its standard error.
#include "pg_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The value of key in the cluster's "key=value" connection string.
QString clusterValue(const QString &key)
{
    for (const QString &part : pgtest::clusterConninfo().split(u' ', Qt::SkipEmptyParts)) {
        if (part.startsWith(key + u'='))
            return part.mid(key.size() + 1);
    }
    return QString();
}

} // namespace

class TestEndAtLogin : public QObject {
    Q_OBJECT
private slots:
    void endsFromTheLoginDialog_data()
    {
        QTest::addColumn<int>("endSignal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void endsFromTheLoginDialog()
    {
        QFETCH(int, endSignal);
        const pgtest::Database database;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Over TCP the cluster asks for a password, and none of libpq's
        // sources has one.
        QFile connection(folder.filePath(u"BD.connection"_s));
        QVERIFY(connection.open(QIODevice::WriteOnly));
        connection.write(u"host=127.0.0.1 port=%1 dbname=%2 user=%3\n"_s
                             .arg(clusterValue(u"port"_s), database.name(), clusterValue(u"user"_s))
                             .toUtf8());
        connection.close();

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QT_LOGGING_RULES"_s, u"vypusknik.startup.info=true"_s);
        environment.remove(u"PGPASSWORD"_s);
        environment.insert(u"PGPASSFILE"_s, folder.filePath(u"no-pgpass"_s));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder.path());
        QByteArray said;
        connect(&program, &QProcess::readyReadStandardError, &program,
                [&] { said += program.readAllStandardError(); });
        program.start(QString::fromUtf8(VYP_PROGRAM), {});
        QVERIFY(program.waitForStarted(30000));
        const auto cleanUp = qScopeGuard([&] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(30000);
            }
        });

        // The login dialog is asked for (the dialog's own event loop is the
        // next one to run).
        QTRY_VERIFY2_WITH_TIMEOUT(said.contains("asking for the password") || program.state() != QProcess::Running,
                                  said.constData(), 60000);
        QVERIFY2(program.state() == QProcess::Running, said.constData());
        QVERIFY2(said.contains(u"asking for the password of %1 to %2"_s.arg(clusterValue(u"user"_s), database.name())
                                   .toUtf8()),
                 said.constData());

        QCOMPARE(::kill(pid_t(program.processId()), endSignal), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(program.state() == QProcess::NotRunning, said.constData(), 30000);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // It asked once and nothing more.
        QCOMPARE(said.count("asking for the password"), 1);
    }
};

QTEST_GUILESS_MAIN(TestEndAtLogin)
#include "test_end_at_login.moc"
