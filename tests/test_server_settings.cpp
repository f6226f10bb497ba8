// The server form's connection string: values quoted as libpq reads them,
// fields left empty left out, a whole string taken as typed, and a password
// found wherever libpq finds one in a connection string.

#include "prompts/server_settings.h"

#include <QtTest>

#include <libpq-fe.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString optionOf(const PQconninfoOption *options, const char *key)
{
    for (const PQconninfoOption *o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, key) == 0)
            return o->val ? QString::fromUtf8(o->val) : QString();
    return QString();
}

// The password libpq reads out of a connection string; empty when it reads
// none or cannot read the string.
QString libpqPassword(const QString &connection)
{
    char *error = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(connection.toUtf8().constData(), &error);
    if (error)
        PQfreemem(error);
    const QString password = optionOf(parsed, "password");
    PQconninfoFree(parsed);
    return password;
}

} // namespace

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

    // Each string with the password libpq reads out of it (none: empty).
    // The table is checked against libpq itself, so it says what the
    // server's client library will do with the string; a parser of its own
    // disagrees on question marks, hashes and percent escapes in an
    // address, on blanks that are no blanks to libpq (a no-break space),
    // on a scheme in capitals and on a password inside a quoted value.
    void findsPasswords_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("password");
        QTest::newRow("key") << u"host=a password=b"_s << u"b"_s;
        QTest::newRow("key with blanks") << u"host=a password = 'b c'"_s << u"b c"_s;
        QTest::newRow("key after a tab") << u"host=a\tpassword=b"_s << u"b"_s;
        QTest::newRow("key in capitals") << u"host=a PASSWORD=b"_s << QString(); // no such key: unreadable
        QTest::newRow("first key") << u"password=b host=a"_s << u"b"_s;
        QTest::newRow("empty key") << u"host=a password=''"_s << QString();
        QTest::newRow("inside a quoted value") << u"host=a application_name='x password=y'"_s << QString();
        QTest::newRow("after an escaped quote") << u"dbname='a\\' password=b'"_s << QString();
        QTest::newRow("after a quoted value") << u"dbname='a b' password=c"_s << u"c"_s;
        QTest::newRow("escaped blank in the value") << u"password=a\\ b host=c"_s << u"a b"_s;
        QTest::newRow("passfile is not one") << u"host=a passfile=/home/u/.pgpass"_s << QString();
        QTest::newRow("none") << u"host=a dbname=b user=c"_s << QString();
        QTest::newRow("no-break space before the key") << u"host=a\u00A0password=b"_s << QString();
        QTest::newRow("no-break space in the key") << u"host=a password\u00A0=b"_s << QString();
        QTest::newRow("no-break space starts the value") << u"host=a password=\u00A0b"_s << u"\u00A0b"_s;
        QTest::newRow("no-break space after the value") << u"password=b\u00A0host=a"_s << u"b\u00A0host=a"_s;
        QTest::newRow("address with one") << u"postgresql://user:secret@host/db"_s << u"secret"_s;
        QTest::newRow("address, question mark") << u"postgresql://vypusknik:se?cret@office.local/vypusknik"_s
                                                << u"se?cret"_s;
        QTest::newRow("address, hash") << u"postgresql://vypusknik:se#cret@office.local/vypusknik"_s
                                       << u"se#cret"_s;
        QTest::newRow("address, percent escape") << u"postgresql://vypusknik:se%40cret@office.local/vypusknik"_s
                                                 << u"se@cret"_s;
        QTest::newRow("address, escaped colon in the user")
            << u"postgresql://vyp%3Ausknik@office.local/vypusknik"_s << QString();
        QTest::newRow("address, no host") << u"postgresql://vypusknik:secret@/vypusknik"_s << u"secret"_s;
        QTest::newRow("address, two hosts") << u"postgresql://u:secret@h1:5432,h2/db"_s << u"secret"_s;
        QTest::newRow("address, empty one") << u"postgresql://user:@host/db"_s << QString();
        QTest::newRow("address without") << u"postgresql://user@host:5432/db"_s << QString();
        QTest::newRow("address with a port only") << u"postgres://host:5432/db"_s << QString();
        QTest::newRow("address, in the query") << u"postgresql://host/db?sslmode=require&password=x"_s << u"x"_s;
        QTest::newRow("address, escaped key in the query") << u"postgresql://host/db?pass%77ord=x"_s << u"x"_s;
        QTest::newRow("address, escaped value in the query") << u"postgresql://host/db?password=%3F%23"_s
                                                             << u"?#"_s;
        QTest::newRow("address, other query") << u"postgresql://host/db?passfile=x"_s << QString();
        QTest::newRow("address, no path") << u"postgresql://u:p@host"_s << u"p"_s;
        QTest::newRow("address, scheme in capitals") << u"POSTGRESQL://u:p@host/db"_s << QString();
        QTest::newRow("blanks around") << u"  postgresql://u:p@host/db "_s << u"p"_s;
    }

    void findsPasswords()
    {
        QFETCH(QString, connection);
        QFETCH(QString, password);
        QCOMPARE(libpqPassword(connection.trimmed()), password);
        QCOMPARE(namesPassword(connection), !password.isEmpty());
        const ServerSettings settings{{}, {}, {}, {}, connection};
        QCOMPARE(settingsProblem(settings).isEmpty(), password.isEmpty());
    }

    // What the form writes into BD.connection reads back, through libpq,
    // as exactly what was typed in each field (trimmed), and names no
    // password.
    void quotingRoundTrips_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << u"office.local"_s;
        QTest::newRow("cyrillic") << u"выпускник"_s;
        QTest::newRow("blank") << u"my db"_s;
        QTest::newRow("tab") << u"a\tb"_s;
        QTest::newRow("no-break space") << u"a\u00A0b"_s;
        QTest::newRow("quote") << u"o'neil"_s;
        QTest::newRow("starts with a quote") << u"'x"_s;
        QTest::newRow("backslash") << u"C:\\base"_s;
        QTest::newRow("ends with a backslash") << u"x\\"_s;
        QTest::newRow("both") << u"\\'"_s;
        QTest::newRow("equals") << u"a=b"_s;
        QTest::newRow("injection") << u"x password=y"_s;
        QTest::newRow("quoted injection") << u"x' password='y"_s;
        QTest::newRow("hash and question mark") << u"#a?b"_s;
        QTest::newRow("percent") << u"%41%"_s;
        QTest::newRow("an address") << u"postgresql://u:p@h/d"_s;
    }

    void quotingRoundTrips()
    {
        QFETCH(QString, value);
        const ServerSettings settings{u' ' + value + u' ', value, value, value, {}};
        const QString connection = connectionString(settings);
        char *error = nullptr;
        PQconninfoOption *parsed = PQconninfoParse(connection.toUtf8().constData(), &error);
        QVERIFY2(parsed, error ? error : "out of memory");
        QStringList read;
        for (const char *key : {"host", "port", "dbname", "user"})
            read << optionOf(parsed, key);
        const QString password = optionOf(parsed, "password");
        PQconninfoFree(parsed);
        QCOMPARE(read, QStringList({value, value, value, value}));
        QCOMPARE(password, QString());
        QVERIFY(!namesPassword(connection));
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
