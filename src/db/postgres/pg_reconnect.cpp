// Making a session's connection again, after the server went away (a
// restart, a line that dropped) or refused the login the session had.
#include "db/postgres/pg_session.h"

#include "db/errors.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace db::pg {

void Session::reconnect()
{
    // The same settings, and the password given when the connection was
    // first made (libpq keeps it with the connection, in memory only). A
    // server that refuses it now (the password was changed) has the user
    // asked for the new one in the login dialog.
    QByteArray password;
    if (m_conn && PQpass(m_conn.get()))
        password = QByteArray(PQpass(m_conn.get()));
    auto forgetPassword = [&] {
        if (!password.isEmpty())
            std::memset(password.data(), 0, size_t(password.size()));
    };
    m_savepoints.clear();
    m_catalog.clear();
    m_abandoned = false;
    ConnPtr fresh;
    try {
        fresh = connectWithLogin(m_locator, password, true);
    } catch (const ServerFullError &) {
        forgetPassword();
        throw;
    } catch (const LoginGivenUpError &e) {
        forgetPassword();
        throw DbError(u"Соединение с сервером %1 не восстановлено: вход не выполнен. %2"_s.arg(m_displayName,
                                                                                               e.message()));
    } catch (const DbError &e) {
        forgetPassword();
        throw DbError(u"Соединение с сервером %1 потеряно: %2"_s.arg(m_displayName, e.message()));
    }
    forgetPassword();
    // The old connection's server process, when the server still runs it,
    // stays known (InDoubt) until the next write ends it.
    m_conn = std::move(fresh);
    m_backendPid = PQbackendPID(m_conn.get());
    emit m_events.reconnected();
}

} // namespace db::pg
