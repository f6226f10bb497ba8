#pragma once

#include "db/postgres/pg_host_lookup.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <libpq-fe.h>

#include <memory>
#include <utility>
#include <vector>

namespace db::pg {

struct ConnDeleter {
    void operator()(PGconn *c) const { PQfinish(c); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnDeleter>;

struct ConninfoDeleter {
    void operator()(PQconninfoOption *o) const { PQconninfoFree(o); }
};
using ConninfoPtr = std::unique_ptr<PQconninfoOption, ConninfoDeleter>;
// A setting in libpq's list of them (PQconninfoParse, PQconndefaults,
// PQconninfo); empty when it has none.
QString optionValue(const PQconninfoOption *options, const char *keyword);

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

// Overwrites a password held in memory and empties it.
void wipe(QByteArray &bytes);

// The keywords and values every connection of the program is made with
// (PQconnectStartParams, expand_dbname 0): the program's timeouts
// (ServerTimeouts: connect_timeout, keepalives, tcp_user_timeout) where the
// locator sets none, everything the locator sets, the settings the program
// relies on in "options" (UTF-8 text, ISO dates, exact floats: no round trip
// after connecting), the password when one is given, and the host's
// addresses when they were looked up (see HostAddresses).
class ConnectKeywords {
public:
    const char *const *keys() const { return m_keys.data(); }
    const char *const *values() const { return m_values.data(); }
    // The value given for a keyword; empty when none.
    QByteArray value(const char *key) const;
    ConnectKeywords() = default;
    ConnectKeywords(ConnectKeywords &&) = default;
    ConnectKeywords(const ConnectKeywords &) = delete;
    ConnectKeywords &operator=(const ConnectKeywords &) = delete;
    ~ConnectKeywords(); // wipes the password

private:
    friend ConnectKeywords connectKeywords(const QString &, const QByteArray &, const HostAddresses &);
    void set(const QByteArray &key, const QByteArray &value);
    void seal();

    QList<std::pair<QByteArray, QByteArray>> m_pairs;
    std::vector<const char *> m_keys;
    std::vector<const char *> m_values;
};
ConnectKeywords connectKeywords(const QString &locator, const QByteArray &password = {},
                                const HostAddresses &addresses = {});

// Connects to the server a locator names, from the window's thread without
// blocking it (the host looked up aside, the connection made while the event
// loop runs). The password is the one given, else libpq's own sources (the
// locator, the password file, PGPASSWORD, a service file); when none of them
// gives one the server wants, the application's password prompt is asked,
// again after a wrong one with the server's message. With askWhenRefused
// (a desk connected before) a password the server refuses is asked anew
// too. Throws ServerFullError when the server has no connection left,
// LoginGivenUpError when the user gave up, ConnectionFailedError naming the
// server and the database for anything else.
ConnPtr connectWithLogin(const QString &locator, const QByteArray &password = {}, bool askWhenRefused = false);

// The error code (SQLSTATE) the server gave a connection it refused; empty
// when it gave none (no answer, a network error).
QByteArray refusalCode(PGconn *conn);
// Whether a code means the server refused the login (28P01, 28000), or has
// no connection left (53300).
bool isLoginRefused(const QByteArray &code);
bool isServerFull(const QByteArray &code);
// The program's sentence for a server without connections left, naming
// the server and the database, with the server's words after it.
QString serverFullMessage(const QString &server, const QString &database, const QString &serverWords);

// The server's own words in libpq's message for a failed connection (after
// its "connection to server … failed:" and the severity), in whatever
// language libpq speaks; the whole message when it has another shape.
QString serverMessage(const char *libpqMessage);

// Waits for a connection being made (after PQconnectStartParams) to be made
// or to fail; the event loop keeps running meanwhile (the user's input held
// back), and the connection's connect_timeout bounds the wait. Returns
// whether it was made.
bool finishConnecting(PGconn *conn);

// libpq's last message for the connection on one line.
QString connectionMessage(PGconn *conn);

} // namespace db::pg
