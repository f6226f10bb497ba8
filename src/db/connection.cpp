#include "db/connection.h"

#include "db/errors.h"

using namespace Qt::StringLiterals;

namespace db {

Connection::Connection(QString name, QString locator) : m_name(std::move(name)), m_locator(std::move(locator))
{
}

Connection::~Connection()
{
    close();
}

void Connection::open()
{
    if (isOpen())
        return;
    if (!m_lockedReport.isEmpty())
        throw DbError(m_lockedReport);
    if (!m_store)
        m_store = makeStore(m_locator);
    ++m_openAttempts;
    try {
        m_store->open();
    } catch (const StoreLockedError &e) {
        m_lockedReport = e.message();
        throw;
    } catch (const LoginGivenUpError &e) {
        m_lockedReport = e.message();
        throw;
    }
}

void Connection::close()
{
    m_lockedReport.clear();
    if (m_store)
        m_store->close();
}

void Connection::exec(const QString &sql, const QVariantList &params)
{
    if (!isOpen())
        throw DbError(u"Connection is not open."_s);
    m_store->exec(sql, params);
}

} // namespace db
