#include "db/postgres/pg_session.h"

#include "db/errors.h"
#include "db/postgres/pg_sql.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace db::pg {

namespace {

QString resultMessage(PGresult *res)
{
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (primary && *primary)
        return QString::fromUtf8(primary);
    return QString::fromUtf8(PQresultErrorMessage(res)).simplified();
}

// Whether a failure came from the connection rather than the server: libpq
// may report a closed socket before it marks the connection bad.
bool connectionDropped(PGconn *conn, PGresult *res)
{
    if (PQstatus(conn) != CONNECTION_OK)
        return true;
    if (res && PQresultErrorField(res, PG_DIAG_SQLSTATE))
        return false; // the server's own answer
    return !PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK;
}

} // namespace

Session::Session(QString locator)
    : m_locator(std::move(locator)), m_displayName(locatorDisplayName(m_locator)), m_catalog(*this)
{
}

void Session::open()
{
    if (m_conn)
        return;
    m_conn = connectWithLogin(m_locator, m_displayName);
    m_savepoints.clear();
}

void Session::close()
{
    m_conn.reset();
    m_savepoints.clear();
    m_catalog.clear();
}

void Session::lost()
{
    // The server ended the session: its transaction is gone with it.
    const QString text = connectionMessage(m_conn.get());
    m_savepoints.clear();
    throw DbError(u"The connection to the server %1 was lost: %2"_s.arg(m_displayName, text));
}

PGconn *Session::connection()
{
    if (!m_conn)
        throw DbError(u"The database '%1' is not open."_s.arg(m_displayName));
    if (PQstatus(m_conn.get()) != CONNECTION_OK) {
        // Reconnect with the same settings (and the password libpq kept for
        // this connection).
        m_savepoints.clear();
        PQreset(m_conn.get());
        if (PQstatus(m_conn.get()) != CONNECTION_OK)
            lost();
        const QString error = prepareSession(m_conn.get());
        if (!error.isEmpty())
            throw DbError(error);
        m_catalog.clear();
    }
    return m_conn.get();
}

ResultPtr Session::check(PGresult *raw, bool tuplesExpected)
{
    ResultPtr res(raw);
    const ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || (!tuplesExpected && status == PGRES_EMPTY_QUERY))
        return res;
    if (connectionDropped(m_conn.get(), res.get()))
        lost();
    const QString message = res ? resultMessage(res.get()) : connectionMessage(m_conn.get());
    if (!m_savepoints.isEmpty() && PQtransactionStatus(m_conn.get()) == PQTRANS_INERROR) {
        const QByteArray undo = "ROLLBACK TO SAVEPOINT " + quoteIdentifier(m_savepoints.last()).toUtf8();
        ResultPtr undone(PQexec(m_conn.get(), undo.constData()));
        if (PQstatus(m_conn.get()) != CONNECTION_OK)
            lost();
    }
    throw DbError(message);
}

ResultPtr Session::run(const QByteArray &sql, int count, const uint32_t *types, const char *const *values,
                       const int *lengths)
{
    PGconn *conn = connection();
    return check(PQexecParams(conn, sql.constData(), count, types, values, lengths, nullptr, 0), true);
}

ResultPtr Session::run(const QByteArray &sql, const QList<QByteArray> &params)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const QByteArray &p : params) {
        values.push_back(p.isNull() ? nullptr : p.constData());
        lengths.push_back(int(p.size()));
    }
    return run(sql, int(values.size()), nullptr, values.data(), lengths.data());
}

void Session::runScript(const QByteArray &sql)
{
    PGconn *conn = connection();
    PGresult *raw = PQexec(conn, sql.constData());
    // The simple protocol gives the last statement's result; an error stops
    // the script and comes back as the result.
    check(raw, false);
}

void Session::savepoint(const QString &name)
{
    PGconn *conn = connection();
    const QByteArray mark = "SAVEPOINT " + quoteIdentifier(name).toUtf8();
    check(PQexec(conn, m_savepoints.isEmpty() ? ("BEGIN; " + mark).constData() : mark.constData()), false);
    m_savepoints.append(name);
}

void Session::release(const QString &name)
{
    const qsizetype at = m_savepoints.lastIndexOf(name);
    if (at < 0)
        return; // gone with a lost connection
    PGconn *conn = connection();
    if (m_savepoints.isEmpty())
        return; // the connection was made again: nothing left to keep
    m_savepoints.resize(at);
    if (!m_savepoints.isEmpty()) {
        check(PQexec(conn, ("RELEASE SAVEPOINT " + quoteIdentifier(name).toUtf8()).constData()), false);
        return;
    }
    ResultPtr res = check(PQexec(conn, "COMMIT"), false);
    // COMMIT of a transaction that failed rolls it back.
    if (qstrcmp(PQcmdStatus(res.get()), "ROLLBACK") == 0)
        throw DbError(u"The changes could not be stored and were undone."_s);
}

void Session::rollbackTo(const QString &name)
{
    const qsizetype at = m_savepoints.lastIndexOf(name);
    if (at < 0)
        return;
    PGconn *conn = connection();
    if (m_savepoints.isEmpty())
        return;
    m_savepoints.resize(at + 1);
    check(PQexec(conn, ("ROLLBACK TO SAVEPOINT " + quoteIdentifier(name).toUtf8()).constData()), false);
}

} // namespace db::pg
