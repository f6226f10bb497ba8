#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

namespace db::pg {

// The addresses of the server hosts a locator names (or PGHOST), looked up
// before libpq connects: given "hostaddr" beside "host", libpq looks no name
// up itself (which would block the thread that connects for as long as the
// name server takes), and "host" still serves TLS's check of the server's
// name and the password file. Host folders (Unix sockets) and a locator
// that gives hostaddr itself need nothing looked up.
struct HostAddresses {
    QByteArray host;     // one entry per address: "name,name,…"
    QByteArray hostaddr; // the numeric addresses, an empty entry for a folder
    QByteArray port;     // one entry per address, or empty: as the locator says
    QString error;       // no address was found: why, as libpq would say it

    // Nothing to hand libpq: it connects as the locator says.
    bool isEmpty() const { return host.isEmpty(); }
};

// Looks the names up on this thread (blocking; never the window's thread).
HostAddresses lookUpHosts(const QString &locator);

// Looks the names up on a thread of its own while this one waits (the event
// loop running on the window's thread); gives up at the deadline.
HostAddresses lookUpHostsAside(const QString &locator, const QDeadlineTimer &deadline);

} // namespace db::pg
