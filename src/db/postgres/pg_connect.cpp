#include "db/postgres/pg_connect.h"

#include "db/errors.h"
#include "db/store.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <poll.h>

#include <algorithm>
#include <climits>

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

// Overwrites a password held in memory before it is released.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        std::memset(bytes.data(), 0, size_t(bytes.size()));
    bytes.clear();
}

// Waits until the socket is ready to read (or write), or the deadline
// passes; false then. The event loop keeps running meanwhile (without the
// user's input) when this thread has one.
bool waitForSocket(int fd, bool forRead, const QDeadlineTimer &deadline)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        pollfd p{fd, short(forRead ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
        return ::poll(&p, 1, int(std::min<qint64>(left, INT_MAX))) > 0;
    }
    QEventLoop loop;
    bool ready = false, late = false;
    QSocketNotifier notifier(qintptr(fd), forRead ? QSocketNotifier::Read : QSocketNotifier::Write);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        ready = true;
        notifier.setEnabled(false);
        loop.wakeUp();
    });
    // A coarse timer may fire a twentieth of its time early: the deadline
    // itself says when the time is up.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!deadline.hasExpired()) {
            timer.start(int(std::max<qint64>(1, deadline.remainingTime())));
            return;
        }
        late = true;
        loop.wakeUp();
    });
    if (!deadline.isForever())
        timer.start(int(std::max<qint64>(0, deadline.remainingTime())));
    while (!ready && !late)
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    return ready;
}

// The connect_timeout in effect for a connection, in seconds (0: none).
int connectTimeoutOf(PGconn *conn)
{
    ConninfoPtr options(PQconninfo(conn));
    const int seconds = optionValue(options.get(), "connect_timeout").toInt();
    // As libpq does when it connects by itself: at least two seconds.
    return seconds <= 0 ? 0 : std::max(seconds, 2);
}

} // namespace

bool finishConnecting(PGconn *conn, bool reset)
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
        state = reset ? PQresetPoll(conn) : PQconnectPoll(conn);
    }
}

namespace {

ConnPtr connectOnce(const QByteArray &locator, const QByteArray *password)
{
    // Settings before "dbname" are defaults the locator can override;
    // a password typed by the user overrides the locator's.
    const ServerTimeouts &t = serverTimeouts();
    const QByteArray connectTimeout = QByteArray::number(t.connectSeconds);
    const QByteArray idle = QByteArray::number(t.keepaliveIdleSeconds);
    const QByteArray interval = QByteArray::number(t.keepaliveIntervalSeconds);
    const QByteArray count = QByteArray::number(t.keepaliveCount);
    const QByteArray userTimeout = QByteArray::number(t.tcpUserTimeoutMs);
    std::vector<const char *> keys{"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                                   "keepalives_count", "tcp_user_timeout", "fallback_application_name", "dbname"};
    std::vector<const char *> values{connectTimeout.constData(), "1", idle.constData(), interval.constData(),
                                     count.constData(), userTimeout.constData(), "vypusknik", locator.constData()};
    if (password) {
        keys.push_back("password");
        values.push_back(password->constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    ConnPtr conn(PQconnectStartParams(keys.data(), values.data(), 1));
    finishConnecting(conn.get(), false);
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

QString connectionMessage(PGconn *conn)
{
    if (!conn)
        return u"out of memory"_s;
    const ConnStatusType status = PQstatus(conn);
    if (status != CONNECTION_OK && status != CONNECTION_BAD)
        return u"timeout expired"_s; // given up while it was being made
    return oneLine(PQerrorMessage(conn));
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
        problem = error ? oneLine(error) : u"out of memory"_s;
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
    const QString text = QString::fromUtf8(libpqMessage);
    const qsizetype severity = text.indexOf(u":  "_s);
    if (severity >= 0) {
        QString said = text.mid(severity + 3);
        const qsizetype end = said.indexOf(u'\n');
        if (end >= 0)
            said.truncate(end);
        if (!said.trimmed().isEmpty())
            return said.trimmed();
    }
    return oneLine(libpqMessage);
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

ConnPtr connectWithLogin(const QString &locator)
{
    const QByteArray target = locator.toUtf8();
    const auto [server, database] = serverAndDatabase(locator);
    auto fail = [&](const QString &why) {
        return ConnectionFailedError(
            u"Не удалось соединиться с сервером %1 (база данных «%2»): %3"_s.arg(server, database, why));
    };
    const QString problem = conninfoProblem(locator);
    if (!problem.isEmpty())
        throw fail(problem);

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
        const QString message = prompted ? serverMessage(PQerrorMessage(conn.get())) : QString();
        std::optional<QString> typed = passwordPrompt()(server, database, user, message);
        if (!typed)
            throw LoginGivenUpError(
                fail(prompted ? message : u"нужен пароль, а он не введён"_s).message());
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
