// The server form's connection string: values quoted as libpq reads them,
// fields left empty left out, a whole string taken as typed, and a password
// found wherever a connection string can hold one.

#include "prompts/server_settings.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestServerSettings : public QObject {
    Q_OBJECT

private slots:
    void quotesValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << u"office.local"_s << u"office.local"_s;
        QTest::newRow("cyrillic") << u"выпускник"_s << u"выпускник"_s;
        QTest::newRow("empty") << QString() << u"''"_s;
        QTest::newRow("blank") << u"my db"_s << u"'my db'"_s;
        QTest::newRow("tab") << u"a\tb"_s << u"'a\tb'"_s;
        QTest::newRow("quote") << u"o'neil"_s << u"'o\\'neil'"_s;
        QTest::newRow("backslash") << u"C:\\base"_s << u"'C:\\\\base'"_s;
        QTest::newRow("both") << u"\\'"_s << u"'\\\\\\''"_s;
        // "=" needs no quotes: libpq reads a value up to the next blank.
        QTest::newRow("equals") << u"a=b"_s << u"a=b"_s;
        // A value that would otherwise inject a key of its own.
        QTest::newRow("injection") << u"x password=y"_s << u"'x password=y'"_s;
    }

    void quotesValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(conninfoValue(value), quoted);
        QVERIFY(!namesPassword(u"dbname="_s + conninfoValue(value)));
    }

    void buildsTheString_data()
    {
        QTest::addColumn<QStringList>("fields"); // host, port, database, user, whole string
        QTest::addColumn<QString>("connection");
        QTest::newRow("all fields") << QStringList({"office.local", "5433", "vypusknik", "секретарь", ""})
                                    << u"host=office.local port=5433 dbname=vypusknik user=секретарь"_s;
        QTest::newRow("blanks trimmed, empty left out") << QStringList({" office.local ", "", "vyp", " ", ""})
                                                        << u"host=office.local dbname=vyp"_s;
        QTest::newRow("quoted values") << QStringList({"/run/my sockets", "", "base 'A'", "", ""})
                                       << u"host='/run/my sockets' dbname='base \\'A\\''"_s;
        QTest::newRow("whole string wins") << QStringList({"ignored", "1", "ignored", "", " service=vypusknik "})
                                           << u"service=vypusknik"_s;
    }

    void buildsTheString()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, connection);
        const ServerSettings settings{fields[0], fields[1], fields[2], fields[3], fields[4]};
        QCOMPARE(connectionString(settings), connection);
        QCOMPARE(settingsProblem(settings), QString());
    }

    void findsPasswords_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<bool>("password");
        QTest::newRow("key") << u"host=a password=b"_s << true;
        QTest::newRow("key with blanks") << u"host=a password = 'b c'"_s << true;
        QTest::newRow("key in capitals") << u"host=a PASSWORD=b"_s << true;
        QTest::newRow("first key") << u"password=b host=a"_s << true;
        QTest::newRow("inside a quoted value") << u"host=a application_name='x password=y'"_s << false;
        QTest::newRow("after an escaped quote") << u"dbname='a\\' password=b'"_s << false;
        QTest::newRow("after a quoted value") << u"dbname='a b' password=c"_s << true;
        QTest::newRow("passfile is not one") << u"host=a passfile=/home/u/.pgpass"_s << false;
        QTest::newRow("none") << u"host=a dbname=b user=c"_s << false;
        QTest::newRow("address with one") << u"postgresql://user:secret@host/db"_s << true;
        QTest::newRow("address, empty one") << u"postgresql://user:@host/db"_s << true;
        QTest::newRow("address without") << u"postgresql://user@host:5432/db"_s << false;
        QTest::newRow("address with a port only") << u"postgres://host:5432/db"_s << false;
        QTest::newRow("address, in the query") << u"postgresql://host/db?sslmode=require&password=x"_s << true;
        QTest::newRow("address, other query") << u"postgresql://host/db?passfile=x"_s << false;
        QTest::newRow("address, no path") << u"postgresql://u:p@host"_s << true;
    }

    void findsPasswords()
    {
        QFETCH(QString, connection);
        QFETCH(bool, password);
        QCOMPARE(namesPassword(connection), password);
        const ServerSettings settings{{}, {}, {}, {}, connection};
        QCOMPARE(settingsProblem(settings).isEmpty(), !password);
    }

    void refusesFields_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing") << QStringList({"", "", "", "", " "})
                                 << u"Укажите сервер и базу данных или строку подключения целиком."_s;
        QTest::newRow("port letters") << QStringList({"a", "54x", "b", "", ""})
                                      << u"Порт — это число от 1 до 65535, а не «54x»."_s;
        QTest::newRow("port zero") << QStringList({"a", "0", "b", "", ""})
                                   << u"Порт — это число от 1 до 65535, а не «0»."_s;
        QTest::newRow("port too big") << QStringList({"a", "65536", "b", "", ""})
                                      << u"Порт — это число от 1 до 65535, а не «65536»."_s;
    }

    void refusesFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, problem);
        QCOMPARE(settingsProblem({fields[0], fields[1], fields[2], fields[3], fields[4]}), problem);
    }
};

QTEST_GUILESS_MAIN(TestServerSettings)
#include "test_server_settings.moc"
