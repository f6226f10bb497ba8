#include "db/postgres/pg_session.h"

#include "db/errors.h"
#include "db/row_refused.h"
#include "db/postgres/pg_event_wait.h"
#include "db/postgres/pg_sql.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace db::pg {

namespace {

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
    m_backendPid = PQbackendPID(m_conn.get());
    m_savepoints.clear();
    m_abandoned = false;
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
    // The server ended the session, or the line went: its transaction is
    // gone with it (or ended before the next write, see InDoubt).
    const QString text = why.isEmpty() ? connectionMessage(m_conn.get()) : why;
    forgetTransaction();
    throw DbError(u"Соединение с сервером %1 потеряно: %2"_s.arg(m_displayName, text));
}

void Session::forgetTransaction()
{
    // A server that has not seen the connection go keeps the transaction
    // open, holding its rows, until its own keepalive ends it: its process
    // is ended before the next write.
    if (!m_savepoints.isEmpty() && m_inDoubt.backendPid == 0)
        m_inDoubt.backendPid = m_backendPid;
    m_savepoints.clear();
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
    return m_conn.get();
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
    if (!onWindowThread()) {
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

    // Until the wait box shows, the user's input is held back (no other
    // action of the program may start while this statement runs) and goes
    // on to its controls afterwards; the box is modal.
    HeldInput held;
    QEventLoop::ProcessEventsFlags flags = held.flags();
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
            throw DbError(u"Запрос не удалось послать серверу %1: %2"_s.arg(m_displayName, connectionMessage(conn)));
        return answer;
    }
    return await(conn);
}

ResultPtr Session::exchange(const std::function<int(PGconn *)> &send, Access access, bool tuplesExpected,
                            bool writes)
{
    if (m_busy)
        throw DbError(u"Сервер %1 ещё не ответил на предыдущий запрос"_s.arg(m_displayName));
    const QScopedValueRollback<bool> busy(m_busy, true);
    for (int attempt = 0;; ++attempt) {
        const bool inTransaction = !m_savepoints.isEmpty();
        ready();
        if (writes && !inTransaction)
            settleBeforeWriting();
        Answer answer = roundTrip(send);
        if (answer.lost && answer.cancelled) {
            // Cancelled by the user and given up: never sent again.
            forgetTransaction();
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
    const QString message = statementError(res.get());
    if (!m_savepoints.isEmpty() && PQtransactionStatus(m_conn.get()) == PQTRANS_INERROR) {
        const QByteArray undo = "ROLLBACK TO SAVEPOINT " + quoteIdentifier(m_savepoints.last()).toUtf8();
        const Answer undone = roundTrip([&](PGconn *c) { return PQsendQuery(c, undo.constData()); });
        if (undone.lost)
            lost();
    }
    // The SQLSTATE tells a refused row from other failures in any language.
    const QString state = res ? QString::fromLatin1(PQresultErrorField(res.get(), PG_DIAG_SQLSTATE)) : QString();
    if (RowRefusedError::isRowRefusal(state))
        throw RowRefusedError(message, state);
    throw DbError(message);
}

QString Session::statementError(PGresult *res) const
{
    if (!res)
        return u"Сервер %1 не ответил на запрос: %2"_s.arg(m_displayName, connectionMessage(m_conn.get()));
    const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    if (state && qstrcmp(state, "57014") == 0)
        return u"Запрос к серверу %1 отменён"_s.arg(m_displayName);
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    const QString said = primary && *primary ? QString::fromUtf8(primary)
                                             : QString::fromUtf8(PQresultErrorMessage(res)).simplified();
    return u"Сервер %1 не выполнил запрос: %2"_s.arg(m_displayName, said);
}

ResultPtr Session::run(const QByteArray &sql, int count, const uint32_t *types, const char *const *values,
                       const int *lengths, Access access)
{
    return exchange(
        [&](PGconn *c) { return PQsendQueryParams(c, sql.constData(), count, types, values, lengths, nullptr, 0); },
        access, true, access == Access::Write);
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
    exchange([&](PGconn *c) { return PQsendQuery(c, sql.constData()); }, Access::Write, false, true);
}

void Session::savepoint(const QString &name)
{
    const QByteArray mark = "SAVEPOINT " + quoteIdentifier(name).toUtf8();
    // Opening a transaction changes nothing: it may be sent again.
    const QByteArray sql = m_savepoints.isEmpty() ? "BEGIN; " + mark : mark;
    exchange([&](PGconn *c) { return PQsendQuery(c, sql.constData()); },
             m_savepoints.isEmpty() ? Access::Read : Access::Write, false, true);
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
        exchange([&](PGconn *c) { return PQsendQuery(c, sql.constData()); }, Access::Write, false, true);
        return;
    }

    // The transaction's id, to ask after it when the answer to COMMIT is lost.
    // (Servers before 13 know the same as txid_current() and txid_status().)
    ResultPtr id = exchange(
        [](PGconn *c) {
            return PQsendQuery(c, PQserverVersion(c) >= 130000 ? "SELECT pg_current_xact_id()" : "SELECT txid_current()");
        },
        Access::Write, true, true);
    const QByteArray xid = PQntuples(id.get()) > 0 ? QByteArray(PQgetvalue(id.get(), 0, 0)) : QByteArray();

    if (m_busy)
        throw DbError(u"Сервер %1 ещё не ответил на предыдущий запрос"_s.arg(m_displayName));
    const QScopedValueRollback<bool> busy(m_busy, true);
    m_savepoints.clear();
    const int backend = m_backendPid;
    Answer answer = roundTrip([](PGconn *c) { return PQsendQuery(c, "COMMIT"); });
    if (answer.lost) {
        m_abandoned = true;
        m_inDoubt = InDoubt{backend, xid};
        Store::WriteOutcome outcome = Store::WriteOutcome::Unknown;
        try {
            reconnect();
            outcome = settle(m_inDoubt);
        } catch (const DbError &) {
            outcome = Store::WriteOutcome::Unknown;
        }
        switch (outcome) {
        case Store::WriteOutcome::Stored:
            m_inDoubt = InDoubt();
            return;
        case Store::WriteOutcome::NotStored:
            m_inDoubt = InDoubt();
            lost(u"изменение не сохранено"_s);
        case Store::WriteOutcome::Unknown:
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
    exchange([&](PGconn *c) { return PQsendQuery(c, sql.constData()); }, Access::Write, false, true);
}

} // namespace db::pg
