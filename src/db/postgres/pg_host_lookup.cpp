/*
 * Turns the host names of a connection string into numeric addresses, packed as parallel
 * comma-separated lists that libpq accepts. lookUpHosts() does the blocking work: it reads the
 * settings, resolves each name through addressesOf() and builds the lists. lookUpHostsAside() runs
 * it on a detached thread when called on the window's thread; the result comes back through a
 * mutex-guarded structure, and one byte in a pipe tells waitForSocket() that it is there.
 */
#include "db/postgres/pg_host_lookup.h"

#include "db/postgres/pg_connect.h"
#include "db/postgres/pg_event_wait.h"

#include <QList>

#include <fcntl.h>
#include <libpq-fe.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace db::pg {

namespace {

QByteArray valueOf(const PQconninfoOption *options, const char *keyword)
{
    return optionValue(options, keyword).toUtf8();
}

// A host entry libpq reaches without a name lookup: a socket folder (or an
// abstract socket), or libpq's default.
bool isSocket(const QByteArray &host)
{
    return host.isEmpty() || host.startsWith('/') || host.startsWith('@');
}

struct Found {
    QList<QByteArray> addresses;
    QString error;
};

Found addressesOf(const QByteArray &host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo() lists the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int code = ::getaddrinfo(host.constData(), nullptr, &hints, &list);
    Found found;
    if (code != 0) {
        found.error = u"could not translate host name \"%1\" to address: %2"_s.arg(
            QString::fromUtf8(host), QString::fromUtf8(::gai_strerror(code)));
        return found;
    }
    for (const addrinfo *a = list; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        const QByteArray address(text);
        if (!found.addresses.contains(address))
            found.addresses << address;
    }
    ::freeaddrinfo(list);
    if (found.addresses.isEmpty())
        found.error = u"could not translate host name \"%1\" to address"_s.arg(QString::fromUtf8(host));
    return found;
}

} // namespace

HostAddresses lookUpHosts(const QString &locator)
{
    char *problem = nullptr;
    ConninfoPtr parsed(PQconninfoParse(locator.toUtf8().constData(), &problem));
    if (problem)
        PQfreemem(problem);
    if (!parsed)
        return {}; // libpq says what is wrong when it connects
    ConninfoPtr defaults(PQconndefaults());
    auto setting = [&](const char *key) {
        // A setting the locator leaves empty falls back to libpq's defaults, which include the
        // environment.
        const QByteArray v = valueOf(parsed.get(), key);
        return v.isEmpty() ? valueOf(defaults.get(), key) : v;
    };
    // Given addresses, or nothing named (the default socket): nothing to do.
    if (!setting("hostaddr").isEmpty())
        return {};
    const QList<QByteArray> hosts = setting("host").split(',');
    const QList<QByteArray> ports = valueOf(parsed.get(), "port").split(',');
    // A single port serves all hosts and needs no expanding. Otherwise ports follow their hosts:
    // with host "a,b", port "5432,5433" and two addresses for a, the result is host "a,a,b" and
    // port "5432,5432,5433".
    const bool portEach = ports.size() > 1 && ports.size() == hosts.size();

    HostAddresses out;
    QList<QByteArray> names, addresses, portsOut;
    bool anyName = false;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QByteArray host = hosts[i].trimmed();
        if (isSocket(host)) {
            names << host;
            // The empty entry keeps the lists equally long, as libpq requires.
            addresses << QByteArray();
            portsOut << (portEach ? ports[i] : QByteArray());
            continue;
        }
        anyName = true;
        const Found found = addressesOf(host);
        // Only the first failure is kept, and it is dropped below if another host yields an
        // address; the failed host is then left out of the lists.
        if (found.addresses.isEmpty() && out.error.isEmpty())
            out.error = found.error;
        for (const QByteArray &address : found.addresses) {
            names << host;
            addresses << address;
            portsOut << (portEach ? ports[i] : QByteArray());
        }
    }
    if (!anyName)
        return {};
    if (names.isEmpty())
        return out; // no host could be found: the error says why
    out.error.clear();
    out.host = names.join(',');
    out.hostaddr = addresses.join(',');
    if (portEach)
        out.port = portsOut.join(',');
    return out;
}

HostAddresses lookUpHostsAside(const QString &locator, const QDeadlineTimer &deadline)
{
    // Off the window's thread the lookup runs right here, and the deadline plays no part.
    if (!onWindowThread())
        return lookUpHosts(locator);
    // The looking up may outlast this wait (a name server that does not
    // answer): what it shares with it lives as long as either of them.
    struct Shared {
        std::mutex mutex;
        HostAddresses result;
        int pipe[2] = {-1, -1};
        ~Shared()
        {
            for (int fd : pipe)
                if (fd >= 0)
                    ::close(fd);
        }
    };
    auto shared = std::make_shared<Shared>();
    if (::pipe2(shared->pipe, O_CLOEXEC) != 0)
        return lookUpHosts(locator);
    std::thread([shared, locator] {
        HostAddresses found = lookUpHosts(locator);
        {
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->result = std::move(found);
        }
        // Written after the result is stored, so whoever is woken by the byte finds it complete.
        // The lambda's share keeps both pipe ends open: after a timeout the byte still goes into
        // this pipe, not into a closed or reused descriptor.
        const char done = 1;
        [[maybe_unused]] const ssize_t written = ::write(shared->pipe[1], &done, 1);
    }).detach();
    if (!waitForSocket(shared->pipe[0], true, deadline)) {
        HostAddresses late;
        // The host stays empty here, so isEmpty() is true as well; only the error tells this from
        // a locator that needs no lookup.
        late.error = u"timeout expired"_s;
        return late;
    }
    const std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->result;
}

} // namespace db::pg
