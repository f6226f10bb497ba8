#include "db/postgres/pg_session.h"

#include "db/errors.h"
#include "db/postgres/pg_sql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace db::pg {

namespace {

QString resultMessage(PGresult *res)
{
    const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    if (state && qstrcmp(state, "57014") == 0)
        return u"Запрос к серверу отменён"_s;
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (primary && *primary)
        return QString::fromUtf8(primary);
    return QString::fromUtf8(PQresultErrorMessage(res)).simplified();
}

// Whether the connection's socket has something to read while no statement
// runs: the server's last words before it went away, or its end.
bool socketReadable(PGconn *conn)
{
    pollfd p{PQsocket(conn), POLLIN, 0};
    return p.fd >= 0 && ::poll(&p, 1, 0) > 0;
}

// Whether a statement's answer means the connection is gone rather than
// the server refusing the statement: libpq's own error without a code (it
// may report a closed socket before it marks the connection bad), or the
// server ending the session (a shutdown, the backend terminated).
bool connectionGone(PGconn *conn, PGresult *res)
{
    if (PQstatus(conn) != CONNECTION_OK || !res)
        return true;
    if (PQresultStatus(res) != PGRES_FATAL_ERROR)
        return false;
    const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    if (state && (qstrncmp(state, "57P", 3) == 0 || qstrncmp(state, "08", 2) == 0))
        return true;
    if (state)
        return false;
    return !PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK;
}

// How long a statement's answer is waited for without the event loop.
constexpr int kQuickAnswerMs = 20;

// Whether this thread can run an event loop while it waits.
bool canWaitInEventLoop()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Restores a flag when a scope ends.
class FlagScope {
public:
    explicit FlagScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
};

} // namespace

Session::Session(QString locator)
    : m_locator(std::move(locator)), m_displayName(locatorDisplayName(m_locator)), m_catalog(*this)
{
}

void Session::open()
{
    if (m_conn)
        return;
    m_conn = connectWithLogin(m_locator);
    m_savepoints.clear();
    m_abandoned = false;
    if (m_connected)
        m_connected(m_conn.get());
}

void Session::close()
{
    m_conn.reset();
    m_savepoints.clear();
    m_catalog.clear();
    m_abandoned = false;
}

void Session::lost(const QString &why)
{
    // The server ended the session: its transaction is gone with it.
    const QString text = why.isEmpty() ? connectionMessage(m_conn.get()) : why;
    m_savepoints.clear();
    throw DbError(u"Соединение с сервером %1 потеряно: %2"_s.arg(m_displayName, text));
}

void Session::reconnect()
{
    // The same settings, and the password given when the connection was
    // first made (libpq keeps it with the connection, in memory only).
    m_savepoints.clear();
    m_catalog.clear();
    m_abandoned = false;
    if (!PQresetStart(m_conn.get()) || !finishConnecting(m_conn.get(), true))
        lost();
    const QString error = prepareSession(m_conn.get());
    if (!error.isEmpty())
        throw DbError(error);
    if (m_connected)
        m_connected(m_conn.get());
}

PGconn *Session::ready()
{
    if (!m_conn)
        throw DbError(u"База данных %1 не открыта."_s.arg(m_displayName));
    PGconn *conn = m_conn.get();
    bool dead = m_abandoned || PQstatus(conn) != CONNECTION_OK;
    // The server's last words (a shutdown, the session ended) and the end
    // of the connection may come one after the other.
    for (int i = 0; i < 4 && !dead && PQtransactionStatus(conn) == PQTRANS_IDLE && socketReadable(conn); ++i)
        dead = !PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK;
    if (dead) {
        if (!m_savepoints.isEmpty())
            lost(); // the transaction went with the connection
        reconnect();
    }
    if (!m_pendingXid.isEmpty() && m_savepoints.isEmpty())
        resolvePending();
    return conn;
}

Session::Answer Session::await(PGconn *conn)
{
    Answer answer;
    auto keep = [&](PGresult *r) {
        const ExecStatusType status = PQresultStatus(r);
        const bool error = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
        const bool haveError = answer.result && (PQresultStatus(answer.result.get()) == PGRES_FATAL_ERROR
                                                 || PQresultStatus(answer.result.get()) == PGRES_BAD_RESPONSE);
        if (haveError && !error)
            PQclear(r); // the first error is what the statement says
        else if (!haveError)
            answer.result.reset(r);
        else
            PQclear(r);
    };
    if (!canWaitInEventLoop()) {
        while (PGresult *r = PQgetResult(conn))
            keep(r);
        answer.lost = connectionGone(conn, answer.result.get());
        return answer;
    }

    // Most answers come at once: a short wait on the socket alone, before
    // the event loop is brought in.
    QElapsedTimer quick;
    quick.start();
    for (;;) {
        if (!PQconsumeInput(conn)) {
            while (PGresult *r = PQgetResult(conn))
                keep(r);
            answer.lost = true;
            return answer;
        }
        while (!PQisBusy(conn)) {
            PGresult *r = PQgetResult(conn);
            if (!r) {
                answer.lost = connectionGone(conn, answer.result.get());
                return answer;
            }
            keep(r);
        }
        const int left = kQuickAnswerMs - int(quick.elapsed());
        if (left <= 0)
            break;
        pollfd p{PQsocket(conn), POLLIN, 0};
        ::poll(&p, 1, left);
    }

    QEventLoop loop;
    bool done = false;
    auto finish = [&] {
        done = true;
        loop.wakeUp();
    };
    // Reads what came; returns whether the whole answer is there.
    auto consume = [&] {
        if (!PQconsumeInput(conn)) {
            while (PGresult *r = PQgetResult(conn))
                keep(r);
            answer.lost = true;
            finish();
            return;
        }
        while (!PQisBusy(conn)) {
            PGresult *r = PQgetResult(conn);
            if (!r) {
                answer.lost = connectionGone(conn, answer.result.get());
                finish();
                return;
            }
            keep(r);
        }
    };

    QSocketNotifier readable(qintptr(PQsocket(conn)), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, consume);

    // Until the wait box shows, the user's input waits (no other action of
    // the program may start while this statement runs); the box is modal.
    QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents;
    std::function<void()> closeBox;
    QTimer grace;
    grace.setSingleShot(true);
    QObject::connect(&grace, &QTimer::timeout, &loop, [&] {
        // The server does not answer even the request to cancel: the
        // connection is given up.
        m_abandoned = true;
        answer.lost = true;
        // Closed at once: the server ends the session and its transaction.
        ::shutdown(PQsocket(conn), SHUT_RDWR);
        finish();
    });
    bool cancelled = false;
    auto cancel = [&] {
        if (cancelled || done)
            return;
        cancelled = true;
        answer.cancelled = true;
        // Asking the server to cancel opens a connection of its own: done
        // beside the program so that it never waits for it.
        if (PGcancel *request = PQgetCancel(conn))
            std::thread([request] {
                char error[256];
                PQcancel(request, error, sizeof error);
                PQfreeCancel(request);
            }).detach();
        grace.start(serverTimeouts().cancelGraceMs);
    };
    QTimer boxTimer;
    boxTimer.setSingleShot(true);
    QObject::connect(&boxTimer, &QTimer::timeout, &loop, [&] {
        if (done || !serverWaitPrompt())
            return;
        closeBox = serverWaitPrompt()(m_displayName, cancel);
        flags = QEventLoop::AllEvents;
    });
    boxTimer.start(serverTimeouts().waitBoxMs);

    consume();
    while (!done)
        loop.processEvents(flags | QEventLoop::WaitForMoreEvents);
    if (closeBox)
        closeBox();
    return answer;
}

Session::Answer Session::roundTrip(const std::function<int(PGconn *)> &send)
{
    PGconn *conn = m_conn.get();
    if (!send(conn)) {
        Answer answer;
        answer.lost = PQstatus(conn) != CONNECTION_OK;
        if (!answer.lost)
            throw DbError(connectionMessage(conn));
        return answer;
    }
    return await(conn);
}

ResultPtr Session::exchange(const std::function<int(PGconn *)> &send, Access access, bool tuplesExpected)
{
    if (m_busy)
        throw DbError(u"Сервер %1 ещё не ответил на предыдущий запрос"_s.arg(m_displayName));
    FlagScope busy(m_busy);
    for (int attempt = 0;; ++attempt) {
        const bool inTransaction = !m_savepoints.isEmpty();
        ready();
        Answer answer = roundTrip(send);
        if (answer.lost && answer.cancelled) {
            // Cancelled by the user and given up: never sent again.
            m_savepoints.clear();
            throw DbError(u"Запрос к серверу %1 отменён; сервер не ответил, соединение закрыто"_s.arg(m_displayName));
        }
        if (answer.lost) {
            // Inside a transaction everything of it is gone; outside one a
            // read is sent again once on a new connection.
            if (!inTransaction && access == Access::Read && attempt == 0 && m_conn) {
                m_abandoned = true;
                continue;
            }
            lost();
        }
        return check(std::move(answer), tuplesExpected);
    }
}

ResultPtr Session::check(Answer answer, bool tuplesExpected)
{
    ResultPtr res = std::move(answer.result);
    const ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || (!tuplesExpected && status == PGRES_EMPTY_QUERY))
        return res;
    const QString message = res ? resultMessage(res.get()) : connectionMessage(m_conn.get());
    if (!m_savepoints.isEmpty() && PQtransactionStatus(m_conn.get()) == PQTRANS_INERROR) {
        const QByteArray undo = "ROLLBACK TO SAVEPOINT " + quoteIdentifier(m_savepoints.last()).toUtf8();
        const Answer undone = roundTrip([&](PGconn *c) { return PQsendQuery(c, undo.constData()); });
        if (undone.lost)
            lost();
    }
    throw DbError(message);
}

ResultPtr Session::run(const QByteArray &sql, int count, const uint32_t *types, const char *const *values,
                       const int *lengths, Access access)
{
    return exchange(
        [&](PGconn *c) { return PQsendQueryParams(c, sql.constData(), count, types, values, lengths, nullptr, 0); },
        access, true);
}

ResultPtr Session::run(const QByteArray &sql, const QList<QByteArray> &params, Access access)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const QByteArray &p : params) {
        values.push_back(p.isNull() ? nullptr : p.constData());
        lengths.push_back(int(p.size()));
    }
    return run(sql, int(values.size()), nullptr, values.data(), lengths.data(), access);
}

void Session::runScript(const QByteArray &sql)
{
    // The simple protocol gives each statement's result; an error stops
    // the script and comes back as the result.
    exchange([&](PGconn *c) { return PQsendQuery(c, sql.constData()); }, Access::Write, false);
}

void Session::savepoint(const QString &name)
{
    const QByteArray mark = "SAVEPOINT " + quoteIdentifier(name).toUtf8();
    // Opening a transaction changes nothing: it may be sent again.
    const QByteArray sql = m_savepoints.isEmpty() ? "BEGIN; " + mark : mark;
    exchange([&](PGconn *c) { return PQsendQuery(c, sql.constData()); },
             m_savepoints.isEmpty() ? Access::Read : Access::Write, false);
    m_savepoints.append(name);
}

void Session::release(const QString &name)
{
    const qsizetype at = m_savepoints.lastIndexOf(name);
    if (at < 0)
        return; // gone with a lost connection
    if (at > 0) {
        m_savepoints.resize(at);
        const QByteArray sql = "RELEASE SAVEPOINT " + quoteIdentifier(name).toUtf8();
        exchange([&](PGconn *c) { return PQsendQuery(c, sql.constData()); }, Access::Write, false);
        return;
    }

    // The transaction's id, to ask after it when the answer to COMMIT is lost.
    // (Servers before 13 know the same as txid_current() and txid_status().)
    ResultPtr id = exchange(
        [](PGconn *c) {
            return PQsendQuery(c, PQserverVersion(c) >= 130000 ? "SELECT pg_current_xact_id()" : "SELECT txid_current()");
        },
        Access::Write, true);
    const QByteArray xid = PQntuples(id.get()) > 0 ? QByteArray(PQgetvalue(id.get(), 0, 0)) : QByteArray();

    if (m_busy)
        throw DbError(u"Сервер %1 ещё не ответил на предыдущий запрос"_s.arg(m_displayName));
    FlagScope busy(m_busy);
    m_savepoints.clear();
    Answer answer = roundTrip([](PGconn *c) { return PQsendQuery(c, "COMMIT"); });
    if (answer.lost) {
        m_abandoned = true;
        switch (askOutcome(xid)) {
        case Store::WriteOutcome::Stored:
            return;
        case Store::WriteOutcome::NotStored:
            lost(u"изменение не сохранено"_s);
        case Store::WriteOutcome::Unknown:
            m_pendingXid = xid;
            m_outcomes.insert(QString::fromLatin1(xid), Store::WriteOutcome::Unknown);
            throw UncertainWriteError(
                u"Соединение с сервером %1 потеряно во время сохранения: неизвестно, сохранено ли изменение. "
                "Программа выяснит это, когда сервер снова ответит; до тех пор ничего не посылается повторно"_s
                    .arg(m_displayName),
                QString::fromLatin1(xid));
        }
    }
    ResultPtr res = check(std::move(answer), false);
    // COMMIT of a transaction that failed rolls it back.
    if (qstrcmp(PQcmdStatus(res.get()), "ROLLBACK") == 0)
        throw DbError(u"Изменения не удалось сохранить, они отменены."_s);
}

void Session::rollbackTo(const QString &name)
{
    const qsizetype at = m_savepoints.lastIndexOf(name);
    if (at < 0)
        return;
    m_savepoints.resize(at + 1);
    const QByteArray sql = "ROLLBACK TO SAVEPOINT " + quoteIdentifier(name).toUtf8();
    exchange([&](PGconn *c) { return PQsendQuery(c, sql.constData()); }, Access::Write, false);
}

Store::WriteOutcome Session::askOutcome(const QByteArray &xid)
{
    if (xid.isEmpty() || !m_conn)
        return Store::WriteOutcome::Unknown;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            reconnect();
        } catch (const DbError &) {
            return Store::WriteOutcome::Unknown;
        }
        // The id as the server gave it, a number (written back as digits only).
        const QByteArray number = QByteArray::number(xid.toULongLong());
        const QByteArray sql = PQserverVersion(m_conn.get()) >= 130000
            ? "SELECT pg_xact_status('" + number + "'::xid8)"
            : "SELECT txid_status(" + number + ")";
        Answer answer = roundTrip([&](PGconn *c) { return PQsendQuery(c, sql.constData()); });
        if (answer.lost || !answer.result || PQresultStatus(answer.result.get()) != PGRES_TUPLES_OK
            || PQntuples(answer.result.get()) != 1) {
            m_abandoned = answer.lost;
            return Store::WriteOutcome::Unknown;
        }
        const QByteArray status = PQgetvalue(answer.result.get(), 0, 0);
        if (status == "committed")
            return Store::WriteOutcome::Stored;
        if (status == "aborted")
            return Store::WriteOutcome::NotStored;
        // Still in progress: the server has not yet seen the old connection go.
        if (waited.elapsed() > 3000)
            return Store::WriteOutcome::Unknown;
        QThread::msleep(100);
    }
}

void Session::resolvePending()
{
    const QByteArray xid = m_pendingXid;
    const Store::WriteOutcome outcome = askOutcome(xid);
    if (outcome == Store::WriteOutcome::Unknown)
        throw UncertainWriteError(
            u"Сервер %1 по-прежнему не отвечает: неизвестно, сохранено ли последнее изменение"_s.arg(m_displayName),
            QString::fromLatin1(xid));
    m_pendingXid.clear();
    m_outcomes.insert(QString::fromLatin1(xid), outcome);
}

Store::WriteOutcome Session::writeOutcome(const QString &token)
{
    if (!m_outcomes.contains(token))
        return Store::WriteOutcome::NotStored;
    if (m_outcomes.value(token) == Store::WriteOutcome::Unknown && m_pendingXid == token.toLatin1() && m_conn) {
        try {
            resolvePending();
        } catch (const DbError &) {
            return Store::WriteOutcome::Unknown;
        }
    }
    return m_outcomes.value(token);
}

} // namespace db::pg
