/*
 * Keeps a second server connection that listens for change notices and runs reads between them.
 * connect() logs in with the password SessionLogin holds, issues LISTEN and reports whether data
 * may have changed meanwhile; waitForChanges() then sleeps on the socket and collect() turns
 * queued notices into StoreChange entries. Statements from prepare() send their SQL through run(),
 * which uses the same connection. SessionLogin is shared with the session's thread: a mutex guards
 * the password, login count and wake callback, while the process ids are atomics. A new login
 * wakes a waiting listener.
 */
#include "db/postgres/pg_listener.h"

#include "db/errors.h"
#include "db/postgres/pg_sql.h"
#include "db/postgres/pg_statement.h"
#include "db/postgres/pg_values.h"

#include <QDeadlineTimer>

#include <poll.h>

#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace db::pg {

namespace {

// libpq's messages may span lines and end in a newline; simplified() folds them into one line.
QString listenerLine(const char *text)
{
    return QString::fromUtf8(text).simplified();
}

// A statement of the program read on the listening connection.
class ListenerStatement final : public Statement {
public:
    ListenerStatement(PgListener &listener, const QString &sql) : m_listener(listener), m_sql(translateSql(sql))
    {
        // Until bind() is called a parameter is a null QByteArray of type 0: run() sends it as SQL
        // NULL and the server infers its type.
        m_params.resize(size_t(m_sql.parameterCount));
        m_types.resize(size_t(m_sql.parameterCount));
    }
    int parameterCount() const override { return m_sql.parameterCount; }
    void bind(int index, const QVariant &value) override
    {
        check(index);
        m_params[size_t(index)] = parameterText(value);
        m_types[size_t(index)] = parameterType(value);
    }
    void bind(int index, const RowStore &rows, const Cell &cell) override
    {
        check(index);
        m_params[size_t(index)] = parameterText(rows, cell);
        m_types[size_t(index)] = parameterType(cell);
    }
    void execute() override
    {
        m_result = m_listener.run(m_sql.text, m_params, m_types);
        // Before the first row; next() must be called before value() or appendRow(). With two rows
        // m_row goes 0, 1, then stays at 2, where next() keeps returning false.
        m_row = -1;
        // Anything but a row set leaves the classes empty, which makes next() return false and
        // columnCount() 0.
        m_classes = PQresultStatus(m_result.get()) == PGRES_TUPLES_OK ? resultClasses(m_result.get())
                                                                        : std::vector<ValueClass>();
    }
    bool next() override
    {
        if (!m_result || m_classes.empty())
            return false;
        if (m_row < PQntuples(m_result.get()))
            ++m_row;
        return m_row < PQntuples(m_result.get());
    }
    int columnCount() const override { return int(m_classes.size()); }
    ColumnInfo column(int c) const override
    {
        ColumnInfo info;
        if (m_result && c >= 0 && c < columnCount())
            info.name = QString::fromUtf8(PQfname(m_result.get(), c));
        return info;
    }
    int appendRow(RowStore &rows) const override { return appendResultRow(m_result.get(), m_row, m_classes, rows); }
    QVariant value(int c) const override
    {
        // Before the first row, past the last one, for a column out of range and for SQL NULL the
        // answer is the same invalid QVariant.
        if (!m_result || m_row < 0 || m_row >= PQntuples(m_result.get()) || c < 0 || c >= columnCount()
            || PQgetisnull(m_result.get(), m_row, c))
            return QVariant();
        return toVariant(parseValue(m_classes[size_t(c)], PQgetvalue(m_result.get(), m_row, c),
                                    PQgetlength(m_result.get(), m_row, c)));
    }
    qint64 changedRows() const override { return 0; }

private:
    void check(int index) const
    {
        if (index < 0 || index >= m_sql.parameterCount)
            throw DbError(u"Parameter %1 not found"_s.arg(index + 1));
    }

    PgListener &m_listener;
    ServerSql m_sql;
    std::vector<QByteArray> m_params;
    std::vector<uint32_t> m_types;
    PgListener::Result m_result;
    std::vector<ValueClass> m_classes;
    int m_row = -1;
};

} // namespace

// ------------------------------------------------------------ SessionLogin

void SessionLogin::loggedIn(const QByteArray &password, int backendPid)
{
    std::function<void()> wake;
    {
        const std::lock_guard lock(m_mutex);
        wipe(m_password);
        m_password = password;
        // Assigning shares the caller's buffer; detaching gives this object a buffer of its own,
        // which wipe() can overwrite without touching the caller's.
        m_password.detach();
        // Counted under the same lock as the password is set, so password() always returns a
        // matching pair.
        ++m_logins;
        wake = m_wake;
    }
    m_sessionPid.store(backendPid);
    // Called outside the lock, and after the process id is stored, so the woken listener can call
    // password() at once and sees the new id.
    if (wake)
        wake();
}

QByteArray SessionLogin::password(quint64 *login) const
{
    const std::lock_guard lock(m_mutex);
    *login = m_logins;
    QByteArray copy = m_password;
    copy.detach();
    return copy;
}

void SessionLogin::setWake(std::function<void()> wake)
{
    const std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
}

SessionLogin::~SessionLogin()
{
    wipe(m_password);
}

// -------------------------------------------------------------- PgListener

PgListener::PgListener(QString locator, QByteArray since, std::shared_ptr<SessionLogin> login)
    : m_locator(std::move(locator)), m_since(std::move(since)), m_login(std::move(login))
{
    // The callback captures this, so the destructor takes it back before the members go.
    m_login->setWake([this] { m_wake.raise(); });
}

PgListener::~PgListener()
{
    m_login->setWake(nullptr);
    disconnect();
}

FollowChannel::Outcome PgListener::connect(QString *message, QList<StoreChange> *changes)
{
    disconnect();
    quint64 login = 0;
    QByteArray password = m_login->password(&login);
    // A password the server refused is not offered again until the
    // session logs in anew.
    if (m_refused && login == m_refusedLogin) {
        // Login 3 refused means that further calls end here, without reaching the server, until
        // loggedIn() raises the count to 4.
        wipe(password);
        *message = u"вход не выполнен, программа ждёт нового входа"_s;
        return Outcome::LoginRefused;
    }
    // The host's name is looked up here, on the following thread; the
    // settings are the session's (one function makes them for both).
    const HostAddresses addresses = lookUpHosts(m_locator);
    if (!addresses.error.isEmpty()) {
        wipe(password);
        *message = addresses.error;
        return Outcome::Failed;
    }
    const ConnectKeywords keywords = connectKeywords(m_locator, password, addresses);
    wipe(password);
    m_conn.reset(PQconnectStartParams(keywords.keys(), keywords.values(), 0));
    if (m_conn)
        PQsetErrorVerbosity(m_conn.get(), PQERRORS_VERBOSE); // the server's SQLSTATE in its message
    // A missing or unreadable timeout converts to 0, so at least two seconds are allowed.
    const int seconds = std::max(keywords.value("connect_timeout").toInt(), 2);
    const QDeadlineTimer deadline(seconds * 1000);
    // libpq asks that the first wait be for writing, as if PQconnectPoll() had just said so.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (m_conn && PQstatus(m_conn.get()) != CONNECTION_BAD && state != PGRES_POLLING_OK
           && state != PGRES_POLLING_FAILED) {
        // The socket is asked for anew each round, because libpq may open another one while it
        // goes through the addresses.
        const WaitEnd end = waitForSocket(PQsocket(m_conn.get()), state == PGRES_POLLING_READING ? POLLIN : POLLOUT,
                                          int(deadline.remainingTime()), nullptr, m_stop);
        if (end == WaitEnd::Interrupted || end == WaitEnd::TimedOut) {
            *message = end == WaitEnd::TimedOut ? u"timeout expired"_s : u"interrupted"_s;
            disconnect();
            return Outcome::Failed;
        }
        state = PQconnectPoll(m_conn.get());
    }
    if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK) {
        *message = m_conn ? listenerLine(PQerrorMessage(m_conn.get())) : u"out of memory"_s;
        // The code and the message belong to the connection and must be read before disconnect()
        // frees it.
        const QByteArray code = m_conn ? refusalCode(m_conn.get()) : QByteArray();
        const bool refused = isLoginRefused(code);
        if (isServerFull(code)) {
            const auto [server, database] = serverAndDatabase(m_locator);
            *message = serverFullMessage(server, database, serverMessage(PQerrorMessage(m_conn.get())));
            disconnect();
            return Outcome::ServerFull;
        }
        disconnect();
        if (refused) {
            m_refused = true;
            m_refusedLogin = login;
            return Outcome::LoginRefused;
        }
        return Outcome::Failed;
    }
    m_refused = false;
    PQsetErrorVerbosity(m_conn.get(), PQERRORS_DEFAULT);
    // By default libpq prints the server's notices to stderr; this drops them. Change
    // notifications do not pass through here.
    PQsetNoticeProcessor(m_conn.get(), [](void *, const char *) {}, nullptr);
    try {
        // Listening, and whether anything was committed since the snapshot
        // (no transaction begun since, none of those then running ended).
        const QByteArray sql = QByteArray("LISTEN ") + kChannel + "; " + kSnapshotSql;
        const Result res = run(sql, {}, {});
        // Only the first successful connection can be found unchanged. After a reconnect, or with
        // no earlier snapshot, an empty StoreChange is reported, since notices sent while nobody
        // listened are lost.
        const bool unchanged = m_first && !m_since.isEmpty() && PQntuples(res.get()) == 1
            && m_since == PQgetvalue(res.get(), 0, 0);
        if (!unchanged)
            changes->append(StoreChange{});
    } catch (const DbError &e) {
        *message = e.message();
        disconnect();
        return Outcome::Failed;
    }
    // Cleared only once LISTEN has worked, so a failed first attempt leaves the comparison with
    // m_since to the next one.
    m_first = false;
    m_login->setListenerPid(PQbackendPID(m_conn.get()));
    // A notice that came with the answers above waits in libpq's queue.
    collect(changes);
    return Outcome::Ready;
}

void PgListener::disconnect()
{
    m_conn.reset();
    m_login->setListenerPid(0);
}

// The reason comes in as a QString, already copied from libpq, because disconnect() frees the
// connection's message buffer.
void PgListener::lose(const QString &why)
{
    disconnect();
    throw DbError(u"Соединение с сервером потеряно: %1"_s.arg(why));
}

bool PgListener::collect(QList<StoreChange> *changes)
{
    if (!m_conn)
        return false;
    const int own = m_login->sessionPid();
    while (PGnotify *n = PQnotifies(m_conn.get())) {
        StoreChange change;
        if (n->be_pid != own && std::strcmp(n->relname, kChannel) == 0 && parsePayload(QByteArray(n->extra), &change))
            changes->append(change);
        // PQnotifies() hands over ownership of each notice, including the skipped ones.
        PQfreemem(n);
    }
    return true;
}

// Returns false only without a connection or when it was just lost, which tells the caller to
// connect again. A timeout, a wake or an interrupt returns true with possibly no changes. The
// queue is emptied before sleeping because notices already read by libpq no longer make the socket
// readable, and would otherwise wait for the next traffic.
bool PgListener::waitForChanges(int timeoutMs, QList<StoreChange> *changes)
{
    if (!m_conn) {
        // Not connected: a pause before the next try.
        if (waitForSocket(-1, 0, timeoutMs, &m_wake, m_stop) == WaitEnd::Woken)
            m_wake.clear();
        return false;
    }
    // Notices that came with a read wait in libpq's queue.
    collect(changes);
    if (!changes->isEmpty())
        return true;
    switch (waitForSocket(PQsocket(m_conn.get()), POLLIN, timeoutMs, &m_wake, m_stop)) {
    case WaitEnd::Woken:
        // Left raised, it would end the next wait at once.
        m_wake.clear();
        return true;
    case WaitEnd::Interrupted:
    case WaitEnd::TimedOut:
        return true;
    case WaitEnd::Ready:
        break;
    }
    if (!PQconsumeInput(m_conn.get()) || PQstatus(m_conn.get()) != CONNECTION_OK) {
        disconnect();
        return false;
    }
    collect(changes);
    return true;
}

// Sends without blocking, then alternates between reading what has arrived and waiting on the
// socket, so that m_stop and the deadline can end it. An ordinary SQL error leaves the connection
// usable, because all results have been read by then; the other failures after sending drop it.
PgListener::Result PgListener::run(const QByteArray &sql, const std::vector<QByteArray> &params,
                                   const std::vector<uint32_t> &types)
{
    if (m_stop.isRaised())
        throw DbError(u"interrupted"_s);
    if (!m_conn)
        throw DbError(u"Соединение с сервером не установлено"_s);
    PGconn *conn = m_conn.get();
    bool sent = false;
    if (params.empty() && types.empty()) {
        // The simple protocol accepts several statements in one string, which connect() needs for
        // LISTEN followed by the snapshot query; PQsendQueryParams() takes only one.
        sent = PQsendQuery(conn, sql.constData());
    } else {
        std::vector<const char *> values(params.size());
        std::vector<int> lengths(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            // A null QByteArray becomes SQL NULL, while an empty one stays an empty string.
            values[i] = params[i].isNull() ? nullptr : params[i].constData();
            lengths[i] = int(params[i].size());
        }
        sent = PQsendQueryParams(conn, sql.constData(), int(params.size()), types.data(), values.data(),
                                 lengths.data(), nullptr, 0);
    }
    if (!sent)
        lose(listenerLine(PQerrorMessage(conn)));
    // One deadline for the whole answer: data arriving in pieces does not extend it.
    const QDeadlineTimer deadline(kReadTimeoutMs);
    Result last;
    Result error;
    for (;;) {
        if (!PQconsumeInput(conn))
            lose(listenerLine(PQerrorMessage(conn)));
        // PQgetResult() would block while libpq is busy. It must be called until it returns null,
        // or the connection would not accept the next statement.
        while (!PQisBusy(conn)) {
            PGresult *r = PQgetResult(conn);
            if (!r) {
                if (PQstatus(conn) != CONNECTION_OK)
                    lose(listenerLine(PQerrorMessage(conn)));
                if (error) {
                    const char *primary = PQresultErrorField(error.get(), PG_DIAG_MESSAGE_PRIMARY);
                    const char *state = PQresultErrorField(error.get(), PG_DIAG_SQLSTATE);
                    const QString text = primary ? QString::fromUtf8(primary) : listenerLine(PQresultErrorMessage(error.get()));
                    // The server ending the session: the connection is gone.
                    if (!state || qstrncmp(state, "57P", 3) == 0 || qstrncmp(state, "08", 2) == 0)
                        lose(text);
                    // Reached for errors such as 42P01 (no such table). 57P01, the server shutting
                    // down, matches the prefix above and drops the connection instead.
                    throw DbError(text);
                }
                return last;
            }
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE) {
                if (!error)
                    error.reset(r);
                else
                    PQclear(r);
            } else {
                // Each result replaces and frees the one before, so for "LISTEN …; SELECT …" the
                // row set of the SELECT is what remains.
                last.reset(r);
            }
        }
        switch (waitForSocket(PQsocket(conn), POLLIN, int(deadline.remainingTime()), nullptr, m_stop)) {
        case WaitEnd::Interrupted:
            // The unread answer would otherwise be taken for that of the next statement.
            disconnect();
            throw DbError(u"interrupted"_s);
        case WaitEnd::TimedOut:
            // lose() always throws, so control does not fall into the next case.
            lose(u"сервер не отвечает"_s);
        case WaitEnd::Ready:
        case WaitEnd::Woken:
            break;
        }
    }
}

std::unique_ptr<Statement> PgListener::prepare(const QString &sql)
{
    if (!m_conn)
        throw DbError(u"Соединение с сервером не установлено"_s);
    // Nothing is sent until execute(). The statement keeps a reference to this listener and must
    // not outlive it; results it already holds survive a disconnect.
    return std::make_unique<ListenerStatement>(*this, sql);
}

// "student|U|12,15" gives table student with keys 12 and 15; the middle part is not looked at. An
// empty key list stands for the whole table, so "student|U|" and "student|U|12,x" both name all of
// it. Without exactly three parts and a table name it returns false and leaves the change
// untouched.
bool PgListener::parsePayload(const QByteArray &payload, StoreChange *change)
{
    const QList<QByteArray> parts = payload.split('|');
    if (parts.size() != 3 || parts[0].isEmpty())
        return false;
    change->table = QString::fromUtf8(parts[0]);
    change->keys.clear();
    if (!parts[2].isEmpty()) {
        for (const QByteArray &k : parts[2].split(',')) {
            bool ok = false;
            const qint64 key = k.toLongLong(&ok);
            if (!ok) {
                change->keys.clear(); // the whole table, then
                break;
            }
            change->keys << key;
        }
    }
    return true;
}

} // namespace db::pg
