#include "db/postgres/pg_store.h"

#include "db/errors.h"
#include "db/postgres/pg_sql.h"
#include "db/postgres/pg_statement.h"

namespace db::pg {

PgStore::PgStore(const QString &locator) : m_locator(locator), m_session(std::make_shared<Session>(locator)) {}

PgStore::~PgStore()
{
    // Statements still alive keep the session; the connection ends here.
    m_listener.reset();
    m_session->close();
}

void PgStore::open()
{
    m_session->open();
    try {
        const ResultPtr res = m_session->run(PgListener::kSnapshotSql);
        m_openSnapshot = PQntuples(res.get()) == 1 ? QByteArray(PQgetvalue(res.get(), 0, 0)) : QByteArray();
    } catch (const DbError &) {
        m_openSnapshot.clear(); // the listener then assumes anything changed
    }
}

void PgStore::close()
{
    m_listener.reset();
    m_session->close();
}

bool PgStore::watchChanges(ChangeHandler handler)
{
    if (!m_session->isOpen())
        return false;
    Session *session = m_session.get();
    m_listener = std::make_unique<PgListener>(
        m_locator, [session] { return session->connectionHandle(); }, std::move(handler));
    // One that cannot listen now keeps trying from the event loop.
    m_listener->start(m_openSnapshot);
    return true;
}

void PgStore::stopWatching()
{
    m_listener.reset();
}

std::unique_ptr<Statement> PgStore::prepare(const QString &sql)
{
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
