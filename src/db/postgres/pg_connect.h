#pragma once

#include <QString>

#include <libpq-fe.h>

#include <memory>
#include <utility>

namespace db::pg {

struct ConnDeleter {
    void operator()(PGconn *c) const { PQfinish(c); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnDeleter>;

// "host:port/database" of a locator (a libpq connection string or URI),
// with libpq's defaults where it names none; never a password.
QString locatorDisplayName(const QString &locator);
// The server ("host:port") and the database of a locator, libpq's defaults
// filling in what it does not name.
std::pair<QString, QString> serverAndDatabase(const QString &locator);
// libpq's reason why a text is no connection string; empty when it is one.
QString conninfoProblem(const QString &locator);
// Whether libpq reads a (non-empty) password out of a locator; a text it
// cannot read names none.
bool conninfoNamesPassword(const QString &locator);

// Connects to the server a locator names. Passwords come from libpq's own
// sources (the locator, the password file, PGPASSWORD, a service file); when
// none of them gives one the server wants, the application's password
// prompt is asked, again after a wrong one with the server's message.
// Throws ConnectionFailedError naming the server and the database when no
// connection is made. The program's timeouts (ServerTimeouts) apply where
// the locator sets none.
ConnPtr connectWithLogin(const QString &locator);

// The server's own words in libpq's message for a failed connection (after
// its "connection to server … failed:" and the severity), in whatever
// language libpq speaks; the whole message when it has another shape.
QString serverMessage(const char *libpqMessage);

// Waits for a connection being made (after PQconnectStartParams, or
// PQresetStart when reset) to be made or to fail; the event loop keeps running
// meanwhile (without the user's input), and the connection's connect_timeout
// bounds the wait. Returns whether it was made.
bool finishConnecting(PGconn *conn, bool reset);

// Settings the program relies on, for a new or reset connection: UTF-8
// text and ISO dates. Returns an error text, or an empty one.
QString prepareSession(PGconn *conn);

// libpq's last message for the connection on one line.
QString connectionMessage(PGconn *conn);

} // namespace db::pg
