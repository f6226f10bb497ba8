#include "db/postgres/pg_store.h"

#include "db/errors.h"
#include "db/postgres/pg_sql.h"
#include "db/postgres/pg_statement.h"

#include <algorithm>

namespace db::pg {

PgStore::PgStore(const QString &locator)
    : m_locator(locator), m_session(std::make_shared<Session>(locator)), m_login(std::make_shared<SessionLogin>())
{
    // A connection made again (the server was back, or a new password was
    // given) has the listener try at once, with that login.
    m_reconnected = QObject::connect(&m_session->events(), &SessionEvents::reconnected, [this] {
        if (const PGconn *conn = m_session->connectionHandle())
            sessionConnected(conn);
    });
}

PgStore::~PgStore()
{
    // Statements still alive keep the session; the connection ends here.
    QObject::disconnect(m_reconnected);
    m_session->close();
}

void PgStore::sessionConnected(const PGconn *conn)
{
    // Not only when the connection used a password: after a reconnection
    // the server refused, libpq no longer says it did, while the server
    // still wants it.
    QByteArray password = PQpass(conn) ? QByteArray(PQpass(conn)) : QByteArray();
    m_login->loggedIn(password, PQbackendPID(conn));
    if (!password.isEmpty())
        std::fill(password.begin(), password.end(), '\0');
}

void PgStore::open()
{
    m_session->open();
    sessionConnected(m_session->connectionHandle());
    try {
        const ResultPtr res = m_session->run(PgListener::kSnapshotSql);
        m_openSnapshot = PQntuples(res.get()) == 1 ? QByteArray(PQgetvalue(res.get(), 0, 0)) : QByteArray();
    } catch (const DbError &) {
        m_openSnapshot.clear(); // the listener then assumes anything changed
    }
}

void PgStore::close()
{
    m_session->close();
}

std::unique_ptr<FollowChannel> PgStore::followChannel()
{
    if (!m_session->isOpen())
        return nullptr;
    return std::make_unique<PgListener>(m_locator, m_openSnapshot, m_login);
}

std::unique_ptr<Statement> PgStore::prepare(const QString &sql)
{
    // A connection made again without a word to the listener still tells it.
    const PGconn *conn = m_session->connectionHandle();
    if (conn && PQstatus(conn) == CONNECTION_OK && PQbackendPID(conn) != m_login->sessionPid())
        sessionConnected(conn);
    return std::make_unique<PgStatement>(m_session, sql);
}

void PgStore::execScript(const QString &sql)
{
    m_session->runScript(sql.toUtf8());
}

QStringList PgStore::tableNames()
{
    ResultPtr res = m_session->run("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE c.relkind IN ('r', 'p') AND n.nspname = ANY (current_schemas(false)) "
                                   "ORDER BY c.relname");
    QStringList names;
    for (int r = 0; r < PQntuples(res.get()); ++r)
        names << QString::fromUtf8(PQgetvalue(res.get(), r, 0));
    return names;
}

void PgStore::continueKeysAfterMax(const QString &table, const QString &keyColumn)
{
    // The next key drawn is the highest stored + 1 (1 in an empty table).
    const QByteArray sql = "SELECT setval(pg_get_serial_sequence($1, $2), coalesce(max(k), 1), max(k) IS NOT NULL) "
                           "FROM (SELECT " + quoteIdentifier(keyColumn).toUtf8() + " AS k FROM "
                           + quoteIdentifier(table).toUtf8() + ") t";
    m_session->run(sql, {quoteIdentifier(table).toUtf8(), keyColumn.toUtf8()}, Access::Write);
}

} // namespace db::pg
