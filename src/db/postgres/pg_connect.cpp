#include "db/postgres/pg_connect.h"

#include "db/errors.h"
#include "db/postgres/pg_event_wait.h"
#include "db/store.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace db::pg {

QString optionValue(const PQconninfoOption *options, const char *keyword)
{
    for (const PQconninfoOption *o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, keyword) == 0 && o->val && *o->val)
            return QString::fromUtf8(o->val);
    return QString();
}

namespace {

// libpq's message without what its verbose form adds (the error's code
// after the severity, the server's source location); lines kept.
QString withoutCodes(const char *text)
{
    static const QRegularExpression location(u"(^|\\n)LOCATION:[^\\n]*"_s);
    static const QRegularExpression code(u"(:  )[0-9A-Z]{5}: "_s);
    QString s = QString::fromUtf8(text);
    s.replace(location, QString());
    return s.replace(code, u"\\1"_s);
}

// The same on one line.
QString plain(const char *text)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    return withoutCodes(text).replace(blanks, u" "_s).trimmed();
}

// The connect_timeout in effect for a connection, in seconds (0: none).
int connectTimeoutOf(PGconn *conn)
{
    ConninfoPtr options(PQconninfo(conn));
    const int seconds = optionValue(options.get(), "connect_timeout").toInt();
    // As libpq does when it connects by itself: at least two seconds.
    return seconds <= 0 ? 0 : std::max(seconds, 2);
}

// The settings the program relies on, sent with the login.
constexpr const char *kSessionOptions =
    "-c client_encoding=UTF8 -c DateStyle=ISO,YMD -c extra_float_digits=3 -c standard_conforming_strings=on";

} // namespace

// ---------------------------------------------------------------- keywords

ConnectKeywords::~ConnectKeywords()
{
    for (auto &[key, value] : m_pairs)
        if (key == "password")
            wipe(value);
}

QByteArray ConnectKeywords::value(const char *key) const
{
    for (const auto &[k, v] : m_pairs)
        if (k == key)
            return v;
    return QByteArray();
}

void ConnectKeywords::set(const QByteArray &key, const QByteArray &value)
{
    // A copy of its own, so that a password can be wiped.
    const QByteArray own(value.constData(), value.size());
    for (auto &[k, v] : m_pairs)
        if (k == key) {
            v = own;
            return;
        }
    m_pairs.append({key, own});
}

void ConnectKeywords::seal()
{
    m_keys.clear();
    m_values.clear();
    for (const auto &[k, v] : std::as_const(m_pairs)) {
        m_keys.push_back(k.constData());
        m_values.push_back(v.constData());
    }
    m_keys.push_back(nullptr);
    m_values.push_back(nullptr);
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        std::memset(bytes.data(), 0, size_t(bytes.size()));
    bytes.clear();
}

ConnectKeywords connectKeywords(const QString &locator, const QByteArray &password, const HostAddresses &addresses)
{
    const ServerTimeouts &t = serverTimeouts();
    ConnectKeywords k;
    // The program's defaults first: the locator's own settings win.
    k.set("connect_timeout", QByteArray::number(t.connectSeconds));
    k.set("keepalives", "1");
    k.set("keepalives_idle", QByteArray::number(t.keepaliveIdleSeconds));
    k.set("keepalives_interval", QByteArray::number(t.keepaliveIntervalSeconds));
    k.set("keepalives_count", QByteArray::number(t.keepaliveCount));
    k.set("tcp_user_timeout", QByteArray::number(t.tcpUserTimeoutMs));
    k.set("fallback_application_name", "vypusknik");

    char *problem = nullptr;
    ConninfoPtr parsed(PQconninfoParse(locator.toUtf8().constData(), &problem));
    if (problem)
        PQfreemem(problem);
    QByteArray options;
    for (const PQconninfoOption *o = parsed.get(); o && o->keyword; ++o) {
        if (!o->val)
            continue;
        if (std::strcmp(o->keyword, "options") == 0)
            options = o->val;
        else if (std::strcmp(o->keyword, "client_encoding") != 0)
            k.set(o->keyword, o->val);
    }
    if (!parsed)
        k.set("dbname", locator.toUtf8()); // libpq then says what is wrong
    if (options.isEmpty()) {
        // PGOPTIONS, which libpq would no longer read once options are given.
        ConninfoPtr defaults(PQconndefaults());
        options = optionValue(defaults.get(), "options").toUtf8();
    }

    // The program's settings after the locator's, so that they hold. The
    // encoding also as libpq's own setting, or PGCLIENTENCODING would win.
    k.set("options", options.isEmpty() ? QByteArray(kSessionOptions) : options + ' ' + kSessionOptions);
    k.set("client_encoding", "UTF8");
    if (!password.isEmpty())
        k.set("password", password);
    if (!addresses.isEmpty()) {
        k.set("host", addresses.host);
        if (addresses.hostaddr.count(',') != addresses.hostaddr.size())
            k.set("hostaddr", addresses.hostaddr);
        if (!addresses.port.isEmpty())
            k.set("port", addresses.port);
    }
    k.seal();
    return k;
}

// ---------------------------------------------------------------- waiting

bool finishConnecting(PGconn *conn)
{
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        return false;
    // libpq keeps connect_timeout only when it waits by itself.
    const int seconds = connectTimeoutOf(conn);
    const QDeadlineTimer deadline = seconds > 0 ? QDeadlineTimer(seconds * 1000, Qt::PreciseTimer)
                                                : QDeadlineTimer(QDeadlineTimer::Forever);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    for (;;) {
        if (state == PGRES_POLLING_OK)
            return true;
        if (state == PGRES_POLLING_FAILED)
            return false;
        if (!waitForSocket(PQsocket(conn), state == PGRES_POLLING_READING, deadline))
            return false; // still under way: connectionMessage() says the time ran out
        state = PQconnectPoll(conn);
    }
}

namespace {

ConnPtr connectOnce(const QString &locator, const QByteArray &password, const HostAddresses &addresses)
{
    const ConnectKeywords keywords = connectKeywords(locator, password, addresses);
    ConnPtr conn(PQconnectStartParams(keywords.keys(), keywords.values(), 0));
    // The verbose form carries the server's error code: a refused login, a
    // full server are told by it, whatever language the server speaks.
    if (conn)
        PQsetErrorVerbosity(conn.get(), PQERRORS_VERBOSE);
    finishConnecting(conn.get());
    return conn;
}

struct Named {
    QString host, port, database;
};

Named namedBy(const QString &locator)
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
    Named n;
    n.host = value("host");
    if (n.host.isEmpty())
        n.host = value("hostaddr");
    if (n.host.isEmpty())
        n.host = u"localhost"_s;
    n.port = value("port");
    n.database = value("dbname");
    if (n.database.isEmpty())
        n.database = value("user");
    if (n.database.isEmpty() && parsed)
        n.database = optionValue(parsed.get(), "service");
    return n;
}

} // namespace

// ---------------------------------------------------------------- messages

QString connectionMessage(PGconn *conn)
{
    if (!conn)
        return u"out of memory"_s;
    const ConnStatusType status = PQstatus(conn);
    if (status != CONNECTION_OK && status != CONNECTION_BAD)
        return u"timeout expired"_s; // given up while it was being made
    return plain(PQerrorMessage(conn));
}

QByteArray refusalCode(PGconn *conn)
{
    if (!conn)
        return QByteArray();
    // "…failed: FATAL:  28P01: password authentication failed…": the last
    // code given (libpq tells every host it tried).
    static const QRegularExpression code(u":  ([0-9A-Z]{5}): "_s);
    QByteArray last;
    auto it = code.globalMatch(QString::fromUtf8(PQerrorMessage(conn)));
    while (it.hasNext())
        last = it.next().captured(1).toLatin1();
    return last;
}

bool isLoginRefused(const QByteArray &code)
{
    return code == "28P01" || code == "28000";
}

bool isServerFull(const QByteArray &code)
{
    return code == "53300";
}

QString serverFullMessage(const QString &server, const QString &database, const QString &serverWords)
{
    QString text = u"На сервере нет свободных подключений: сервер %1 (база данных «%2») сейчас не принимает новых. "
                   u"Закройте программу на других рабочих местах, которые ею не пользуются, или попросите "
                   u"администратора сервера разрешить больше подключений"_s.arg(server, database);
    if (!serverWords.isEmpty())
        text += u". Сервер сообщил: "_s + serverWords;
    return text;
}

QString locatorDisplayName(const QString &locator)
{
    const Named n = namedBy(locator);
    return n.host + (n.port.isEmpty() ? QString() : u':' + n.port) + u'/' + n.database;
}

std::pair<QString, QString> serverAndDatabase(const QString &locator)
{
    const Named n = namedBy(locator);
    return {n.host + (n.port.isEmpty() ? QString() : u':' + n.port), n.database};
}

QString conninfoProblem(const QString &locator)
{
    char *error = nullptr;
    ConninfoPtr parsed(PQconninfoParse(locator.toUtf8().constData(), &error));
    QString problem;
    if (!parsed)
        problem = error ? plain(error) : u"out of memory"_s;
    if (error)
        PQfreemem(error);
    return problem;
}

bool conninfoNamesPassword(const QString &locator)
{
    char *error = nullptr;
    ConninfoPtr parsed(PQconninfoParse(locator.toUtf8().constData(), &error));
    if (error)
        PQfreemem(error);
    return !optionValue(parsed.get(), "password").isEmpty();
}

QString serverMessage(const char *libpqMessage)
{
    // libpq writes a server's error as "SEVERITY:  message" (two blanks,
    // whatever the language) after its own words about the connection.
    const QString text = withoutCodes(libpqMessage);
    const qsizetype severity = text.indexOf(u":  "_s);
    if (severity >= 0) {
        QString said = text.mid(severity + 3);
        const qsizetype end = said.indexOf(u'\n');
        if (end >= 0)
            said.truncate(end);
        if (!said.trimmed().isEmpty())
            return said.trimmed();
    }
    return plain(libpqMessage);
}

// ---------------------------------------------------------------- logging in

ConnPtr connectWithLogin(const QString &locator, const QByteArray &password, bool askWhenRefused)
{
    const auto [server, database] = serverAndDatabase(locator);
    auto fail = [&](const QString &why) {
        return ConnectionFailedError(
            u"Не удалось соединиться с сервером %1 (база данных «%2»): %3"_s.arg(server, database, why));
    };
    const QString problem = conninfoProblem(locator);
    if (!problem.isEmpty())
        throw fail(problem);

    // The host's name is looked up beside the program, as long as a
    // connection may take.
    const int seconds = connectKeywords(locator).value("connect_timeout").toInt();
    const QDeadlineTimer lookupDeadline = seconds > 0 ? QDeadlineTimer(std::max(seconds, 2) * 1000)
                                                      : QDeadlineTimer(QDeadlineTimer::Forever);
    const HostAddresses addresses = lookUpHostsAside(locator, lookupDeadline);
    if (!addresses.error.isEmpty())
        throw fail(addresses.error);

    QByteArray typed = password;
    ConnPtr conn = connectOnce(locator, typed, addresses);
    bool prompted = false;
    while (PQstatus(conn.get()) != CONNECTION_OK) {
        const QByteArray code = refusalCode(conn.get());
        if (isServerFull(code))
            throw ServerFullError(serverFullMessage(server, database, serverMessage(PQerrorMessage(conn.get()))));
        // Ask when the server wants a password that libpq's sources do not
        // give, and again when the one typed (or, for a desk connected
        // before, the one it had) was refused.
        const bool refused = isLoginRefused(code) || (prompted && PQconnectionUsedPassword(conn.get()));
        const bool ask = PQconnectionNeedsPassword(conn.get()) || (refused && (prompted || askWhenRefused));
        if (!ask || !passwordPrompt())
            throw fail(connectionMessage(conn.get()));
        const QString user = QString::fromUtf8(PQuser(conn.get()));
        const QString message = refused ? serverMessage(PQerrorMessage(conn.get())) : QString();
        std::optional<QString> answer = passwordPrompt()(server, database, user, message);
        if (!answer)
            throw LoginGivenUpError(fail(message.isEmpty() ? u"нужен пароль, а он не введён"_s
                                                           : u"вход отменён (%1)"_s.arg(message))
                                        .message());
        wipe(typed);
        typed = answer->toUtf8();
        answer->fill(u'\0');
        conn = connectOnce(locator, typed, addresses);
        prompted = true;
    }
    wipe(typed);
    PQsetErrorVerbosity(conn.get(), PQERRORS_DEFAULT);
    // The server's notices (a shutdown under way, say) are not the
    // program's output; errors come with the statements that fail.
    PQsetNoticeProcessor(conn.get(), [](void *, const char *) {}, nullptr);
    return conn;
}

} // namespace db::pg
