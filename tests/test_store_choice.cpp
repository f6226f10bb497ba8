// Choosing the store by the working directory, and the login dialog that
// asks for a server password.

#include "data/store_location.h"
#include "prompts/error_reporter.h"
#include "prompts/login_dialog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

// The slots are independent: each builds its own text, directory or dialog, and no state is kept
// between them.
class TestStoreChoice : public QObject {
    Q_OBJECT
private slots:
    void connectionText_data();
    void connectionText();
    void workingDirectoryDecides();
    void loginDialogAsksAndForgets_data();
    void loginDialogAsksAndForgets();
};

void TestStoreChoice::connectionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The trailing newline is dropped and the URI is otherwise unchanged.
    QTest::newRow("uri") << u"postgresql://office-server/vypusknik?sslmode=require\n"_s
                         << u"postgresql://office-server/vypusknik?sslmode=require"_s;
    // The comment lines go, even the indented one, and so does the blank line. The remaining line
    // loses its outer spaces and the carriage return, leaving "host=srv port=5433 dbname=vyp".
    QTest::newRow("comments and blanks")
        << u"# the office server\n\n   # port below\n  host=srv port=5433 dbname=vyp  \r\n"_s
        << u"host=srv port=5433 dbname=vyp"_s;
    // The lines that remain are joined with single spaces, and "#user=x" is dropped whole.
    QTest::newRow("settings over lines") << u"host=srv\ndbname=vyp\n#user=x\nuser=clerk"_s
                                         << u"host=srv dbname=vyp user=clerk"_s;
    QTest::newRow("only comments: libpq defaults") << u"# nothing yet\n"_s << u"postgresql://"_s;
    // A hash starts a comment only as the first non-blank character of a line, so "office#2" is
    // kept.
    QTest::newRow("a hash inside a value stays") << u"service=office#2"_s << u"service=office#2"_s;
}

void TestStoreChoice::connectionText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(connectionStringFromText(text), expected);
}

void TestStoreChoice::workingDirectoryDecides()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir wd(dir.path());
    // Nothing there: the file, which opening will report as missing.
    db::StoreTarget chosen = chooseStore(wd);
    QVERIFY(!chosen.isServer());
    QCOMPARE(chosen.locator, wd.filePath(u"BD.sqlite"_s));
    // Choosing does not treat a missing store as a problem, and does not create the file either.
    QVERIFY(chosen.problem.isEmpty());
    QVERIFY(!QFile::exists(wd.filePath(u"BD.sqlite"_s)));

    QFile connection(wd.filePath(u"BD.connection"_s));
    QVERIFY(connection.open(QIODevice::WriteOnly));
    // The comment line shows that the file's content is reduced in the same way as in
    // connectionText().
    connection.write("# office\npostgresql://srv/vyp\n");
    // Closing flushes the text to disk before chooseStore() reads it.
    connection.close();
    // BD.connection wins over a BD.sqlite beside it.
    QFile store(wd.filePath(u"BD.sqlite"_s));
    // An empty file is enough, since only its presence beside BD.connection matters here.
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.close();
    chosen = chooseStore(wd);
    QVERIFY(chosen.isServer());
    QCOMPARE(chosen.locator, u"postgresql://srv/vyp"_s);
    QVERIFY(chosen.problem.isEmpty());
}

void TestStoreChoice::loginDialogAsksAndForgets_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("OK") << true;
    QTest::newRow("Отмена") << false;
}

void TestStoreChoice::loginDialogAsksAndForgets()
{
    QFETCH(bool, accept);
    // Non-ASCII on purpose, to show that the password comes back unchanged.
    const QString secret = u"пароль-42"_s;
    LoginDialog *seen = nullptr;
    bool hidden = false, userPreset = false, messageShown = false, serverNamed = false;
    // Queued first because askPassword() blocks until the dialog is answered; its modal loop runs
    // this timer.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        if (!seen)
            return;
        hidden = seen->passwordEdit()->echoMode() == QLineEdit::Password;
        auto *user = seen->findChild<QLineEdit *>(u"UserEdit"_s);
        userPreset = user && user->text() == u"clerk"_s && user->isReadOnly();
        auto *server = seen->findChild<QLineEdit *>(u"ServerEdit"_s);
        auto *database = seen->findChild<QLineEdit *>(u"DatabaseEdit"_s);
        serverNamed = server && server->text() == u"db.college.local:5432"_s && database
            && database->text() == u"vypusknik"_s;
        messageShown = seen->messageLabel()->text().contains(u"authentication failed"_s);
        QCOMPARE(seen->okButton()->text(), u"OK"_s);
        QCOMPARE(seen->cancelButton()->text(), u"Отмена"_s);
        // The password is entered in both rows, so the Cancel row proves that typed text is not
        // returned.
        seen->passwordEdit()->setText(secret);
        (accept ? seen->okButton() : seen->cancelButton())->click();
    });
    const std::optional<QString> answer =
        errorReporter().askPassword(u"db.college.local:5432"_s, u"vypusknik"_s, u"clerk"_s,
                                    u"password authentication failed for user \"clerk\""_s);
    // Only tested for null: the dialog may no longer exist, which is why its contents were copied
    // into flags while it was open.
    QVERIFY(seen);
    QVERIFY(serverNamed);
    QVERIFY(hidden);
    QVERIFY(userPreset);
    QVERIFY(messageShown);
    // Cancelling gives an empty optional, distinct from an accepted answer; the value is read only
    // when there is one.
    QCOMPARE(answer.has_value(), accept);
    if (accept)
        QCOMPARE(*answer, secret);
}

QTEST_MAIN(TestStoreChoice)
#include "test_store_choice.moc"
