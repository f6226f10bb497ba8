#include "db/postgres/pg_connect.h"

#include "db/errors.h"
#include "db/store.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace db::pg {

namespace {

struct ConninfoDeleter {
    void operator()(PQconninfoOption *o) const { PQconninfoFree(o); }
};
using ConninfoPtr = std::unique_ptr<PQconninfoOption, ConninfoDeleter>;

QString optionValue(const PQconninfoOption *options, const char *keyword)
{
    for (const PQconninfoOption *o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, keyword) == 0 && o->val && *o->val)
            return QString::fromUtf8(o->val);
    return QString();
}

QString oneLine(const char *text)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    return QString::fromUtf8(text).replace(blanks, u" "_s).trimmed();
}

// What the server said, without libpq's "connection to server ... failed:"
// and the severity word; the whole text when it has another shape.
QString serverMessage(PGconn *conn)
{
    QString text = connectionMessage(conn);
    const qsizetype failed = text.lastIndexOf(u"failed: "_s);
    if (failed >= 0)
        text = text.mid(failed + 8);
    const qsizetype severity = text.indexOf(u":  "_s);
    if (severity > 0 && severity < 16)
        text = text.mid(severity + 3);
    return text.trimmed();
}

// Overwrites a password held in memory before it is released.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        std::memset(bytes.data(), 0, size_t(bytes.size()));
    bytes.clear();
}

ConnPtr connectOnce(const QByteArray &locator, const QByteArray *password)
{
    // Settings before "dbname" are defaults the locator can override;
    // a password typed by the user overrides the locator's.
    std::vector<const char *> keys{"connect_timeout", "fallback_application_name", "dbname"};
    std::vector<const char *> values{"15", "vypusknik", locator.constData()};
    if (password) {
        keys.push_back("password");
        values.push_back(password->constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return ConnPtr(PQconnectdbParams(keys.data(), values.data(), 1));
}

} // namespace

QString connectionMessage(PGconn *conn)
{
    return conn ? oneLine(PQerrorMessage(conn)) : u"out of memory"_s;
}

QString locatorDisplayName(const QString &locator)
{
    char *error = nullptr;
    ConninfoPtr parsed(PQconninfoParse(locator.toUtf8().constData(), &error));
    if (error)
        PQfreemem(error);
    ConninfoPtr defaults(PQconndefaults());
    auto value = [&](const char *key) {
        QString v = optionValue(parsed.get(), key);
        return v.isEmpty() ? optionValue(defaults.get(), key) : v;
    };
    QString host = value("host");
    if (host.isEmpty())
        host = value("hostaddr");
    if (host.isEmpty())
        host = u"localhost"_s;
    const QString port = value("port");
    QString database = value("dbname");
    if (database.isEmpty())
        database = value("user");
    if (database.isEmpty() && parsed)
        database = optionValue(parsed.get(), "service");
    return host + (port.isEmpty() ? QString() : u':' + port) + u'/' + database;
}

QString prepareSession(PGconn *conn)
{
    if (PQsetClientEncoding(conn, "UTF8") != 0)
        return connectionMessage(conn);
    PGresult *res = PQexec(conn, "SET DateStyle TO ISO, YMD; SET extra_float_digits TO 3; "
                                 "SET standard_conforming_strings TO on");
    QString error;
    if (PQresultStatus(res) != PGRES_COMMAND_OK)
        error = res ? oneLine(PQresultErrorMessage(res)) : connectionMessage(conn);
    PQclear(res);
    return error;
}

ConnPtr connectWithLogin(const QString &locator, const QString &displayName)
{
    const QByteArray target = locator.toUtf8();
    auto fail = [&](const QString &why) {
        return DbError(u"Cannot connect to the database '%1': %2"_s.arg(displayName, why));
    };

    ConnPtr conn = connectOnce(target, nullptr);
    bool prompted = false;
    while (PQstatus(conn.get()) != CONNECTION_OK) {
        // Ask when the server wants a password that libpq's sources do not
        // give, and again when the one typed was refused.
        const bool needsPassword = PQconnectionNeedsPassword(conn.get())
            || (prompted && PQconnectionUsedPassword(conn.get()));
        if (!needsPassword || !passwordPrompt())
            throw fail(connectionMessage(conn.get()));
        const QString user = QString::fromUtf8(PQuser(conn.get()));
        const QString message = prompted ? serverMessage(conn.get()) : QString();
        std::optional<QString> typed = passwordPrompt()(user, message);
        if (!typed)
            throw LoginGivenUpError(
                fail(prompted ? message : u"a password is needed and none was given"_s).message());
        QByteArray password = typed->toUtf8();
        typed->fill(u'\0');
        conn = connectOnce(target, &password);
        wipe(password);
        prompted = true;
    }
    // The server's notices (a shutdown under way, say) are not the
    // program's output; errors come with the statements that fail.
    PQsetNoticeProcessor(conn.get(), [](void *, const char *) {}, nullptr);
    const QString error = prepareSession(conn.get());
    if (!error.isEmpty())
        throw fail(error);
    return conn;
}

} // namespace db::pg
