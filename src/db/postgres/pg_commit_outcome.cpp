// Settling a transaction left in doubt by a connection that went away: a
// COMMIT whose answer was lost, or a transaction that the server may still
// hold open (with its row locks) for a connection it has not seen go. All
// of it runs on the session's new connection, between two statements of the
// program's own: nothing waits for the server's keepalive or sleeps.
#include "db/postgres/pg_session.h"

#include "db/errors.h"

#include <QScopedValueRollback>

#include <vector>

using namespace Qt::StringLiterals;

namespace db::pg {

ResultPtr Session::ask(const QByteArray &sql, const QList<QByteArray> &params)
{
    std::vector<const char *> values;
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    Answer answer = roundTrip([&](PGconn *c) {
        return PQsendQueryParams(c, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    });
    if (answer.lost) {
        m_abandoned = true;
        return nullptr;
    }
    if (!answer.result || PQresultStatus(answer.result.get()) != PGRES_TUPLES_OK)
        return nullptr;
    return std::move(answer.result);
}

QByteArray Session::transactionStatus(const QByteArray &xid)
{
    // The id as the server gave it, a number (sent back as digits only).
    const QByteArray number = QByteArray::number(xid.toULongLong());
    const ResultPtr res = ask(PQserverVersion(m_conn.get()) >= 130000 ? "SELECT pg_xact_status($1::xid8)"
                                                                      : "SELECT txid_status($1::bigint)",
                              {number});
    if (!res || PQntuples(res.get()) != 1 || PQgetisnull(res.get(), 0, 0))
        return QByteArray();
    return QByteArray(PQgetvalue(res.get(), 0, 0));
}

namespace {

// Ends the server process that ran a transaction of the program's old
// connection, when it still runs one: only a process of the same role in a
// transaction (and, when the id is known, in that very one), so that a
// process id the server has given to another connection since is left
// alone. Waits (on the server) until the process has gone.
QByteArray endProcessSql(int serverVersion)
{
    return QByteArray("SELECT ") + (serverVersion >= 140000 ? "pg_terminate_backend(pid, 5000)" : "pg_terminate_backend(pid)")
        + " FROM pg_stat_activity WHERE pid = $1 AND usename = current_user AND xact_start IS NOT NULL"
          " AND ($2 = '' OR backend_xid::text = $2)";
}

} // namespace

Store::WriteOutcome Session::settle(const InDoubt &doubt)
{
    const QByteArray pid = QByteArray::number(doubt.backendPid);
    // The server's transaction id is the low 32 bits of the id with epoch.
    const QByteArray shortXid =
        doubt.xid.isEmpty() ? QByteArray() : QByteArray::number(doubt.xid.toULongLong() & 0xFFFFFFFFull);
    auto endOldProcess = [&] {
        return doubt.backendPid == 0
            || ask(endProcessSql(PQserverVersion(m_conn.get())), {pid, shortXid}) != nullptr;
    };
    if (doubt.xid.isEmpty())
        return endOldProcess() ? Store::WriteOutcome::NotStored : Store::WriteOutcome::Unknown;

    QByteArray status = transactionStatus(doubt.xid);
    if (status == "in progress" && doubt.backendPid != 0) {
        // The server has not seen the old connection go: its process is
        // ended, and the transaction with it, unless its COMMIT got through
        // first; either way the answer is final then.
        if (!endOldProcess())
            return Store::WriteOutcome::Unknown;
        status = transactionStatus(doubt.xid);
    }
    if (status == "committed")
        return Store::WriteOutcome::Stored;
    if (status == "aborted")
        return Store::WriteOutcome::NotStored;
    return Store::WriteOutcome::Unknown;
}

void Session::settleBeforeWriting()
{
    if (m_inDoubt.isEmpty())
        return;
    const InDoubt doubt = m_inDoubt;
    const Store::WriteOutcome outcome = settle(doubt);
    if (m_abandoned)
        lost();
    if (!doubt.xid.isEmpty()) {
        if (outcome == Store::WriteOutcome::Unknown)
            throw DbError(u"Сервер %1 по-прежнему не отвечает: неизвестно, сохранено ли последнее изменение; "
                          u"новое не послано"_s.arg(m_displayName));
        m_outcomes.insert(QString::fromLatin1(doubt.xid), outcome);
    } else if (outcome == Store::WriteOutcome::Unknown) {
        return; // tried again before the next write
    }
    m_inDoubt = InDoubt();
}

Store::WriteOutcome Session::writeOutcome(const QString &token)
{
    if (!m_outcomes.contains(token))
        return Store::WriteOutcome::NotStored;
    if (m_outcomes.value(token) == Store::WriteOutcome::Unknown && m_inDoubt.xid == token.toLatin1() && m_conn
        && !m_busy) {
        const QScopedValueRollback<bool> busy(m_busy, true);
        try {
            ready();
            settleBeforeWriting();
        } catch (const DbError &) {
            return Store::WriteOutcome::Unknown;
        }
    }
    return m_outcomes.value(token);
}

} // namespace db::pg
