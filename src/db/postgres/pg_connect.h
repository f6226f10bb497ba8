#pragma once

#include <QString>

#include <libpq-fe.h>

#include <memory>

namespace db::pg {

struct ConnDeleter {
    void operator()(PGconn *c) const { PQfinish(c); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnDeleter>;

// "host:port/database" of a locator (a libpq connection string or URI),
// with libpq's defaults where it names none; never a password.
QString locatorDisplayName(const QString &locator);

// Connects to the server a locator names. Passwords come from libpq's own
// sources (the locator, the password file, PGPASSWORD, a service file); when
// none of them gives one the server wants, the application's password
// prompt is asked, again after a wrong one with the server's message.
// Throws DbError naming displayName when no connection is made.
ConnPtr connectWithLogin(const QString &locator, const QString &displayName);

// Settings the program relies on, for a new or reset connection: UTF-8
// text and ISO dates. Returns an error text, or an empty one.
QString prepareSession(PGconn *conn);

// libpq's last message for the connection on one line.
QString connectionMessage(PGconn *conn);

} // namespace db::pg
