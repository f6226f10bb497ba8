/*
 * Stands between a client and a server on the loopback address and passes bytes both ways, so that
 * a test can hold, refuse or break connections at a chosen moment. One thread runs the poll loop
 * and owns the pairs and orphaned sockets; the destructor touches them only after joining it.
 * Other threads give orders by setting a field under the mutex and writing to the wake pipe.
 * Client bytes go on as they are read, while server bytes are gathered and passed on in whole
 * messages, so that a cut can fall exactly after one of them.
 */
#include "tcp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fcntl.h>

// One client connection and its counterpart at the server. A client of -1 marks the pair as
// finished: the loops skip it, and it is erased at the end of the round.
struct TcpRelay::Pair {
    int client = -1;
    int server = -1;
    QByteArray fromServer; // read from the server, not passed on yet
};

namespace {

int listenOnLoopback(int *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below. On failure
    // *port keeps its old value.
    addr.sin_port = 0;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns writing to a
        // closed peer into an error return; without it SIGPIPE would by default end the whole
        // process.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

TcpRelay::TcpRelay(int serverPort, Mode mode) : m_serverPort(serverPort), m_mode(mode)
{
    m_listen = listenOnLoopback(&m_port);
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    // Started last, because run() uses the listening socket and the wake pipe at once.
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    // The order matters: the flag is set before the wake, so the woken thread sees it, and the
    // join comes before any descriptor is closed, since the thread may still be polling them.
    m_stop = true;
    wake();
    m_thread.join();
    for (auto &p : m_pairs)
        closePair(*p);
    for (int fd : m_orphans)
        ::close(fd);
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

// Yields a port that was free a moment ago and has no listener, by binding one and closing it
// again.
int TcpRelay::closedPort()
{
    int port = 0;
    const int fd = listenOnLoopback(&port);
    ::close(fd);
    return port;
}

void TcpRelay::wake()
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
}

void TcpRelay::setHold(bool on)
{
    {
        std::lock_guard lock(m_mutex);
        m_hold = on;
    }
    wake();
}

// One-shot: the first command tag that starts with this text uses it up. An empty tag matches
// nothing, so it withdraws the order.
void TcpRelay::cutAfterCommandComplete(const QByteArray &tag)
{
    {
        std::lock_guard lock(m_mutex);
        m_cutTag = tag;
    }
    wake();
}

void TcpRelay::cutOnNextRequest()
{
    {
        std::lock_guard lock(m_mutex);
        m_cutOnRequest = true;
    }
    wake();
}

void TcpRelay::cutOnRequestContaining(const QByteArray &text)
{
    {
        std::lock_guard lock(m_mutex);
        m_cutRequestText = text;
    }
    wake();
}

// Unlike cutOnRequestContaining, this leaves the server's connection open, so the server doesn't
// learn that its client is gone.
void TcpRelay::cutClientOnRequestContaining(const QByteArray &text)
{
    {
        std::lock_guard lock(m_mutex);
        m_cutClientText = text;
    }
    wake();
}

// Affects new connections only; they are accepted and closed at once, while existing pairs carry
// on.
void TcpRelay::setRefusing(bool on)
{
    {
        std::lock_guard lock(m_mutex);
        m_refusing = on;
    }
    wake();
}

void TcpRelay::closePair(Pair &pair)
{
    if (pair.client >= 0) {
        ::shutdown(pair.client, SHUT_RDWR);
        ::close(pair.client);
    }
    if (pair.server >= 0) {
        ::shutdown(pair.server, SHUT_RDWR);
        ::close(pair.server);
    }
    // Makes a second call harmless and keeps a reused descriptor number from being closed by
    // mistake.
    pair.client = pair.server = -1;
    pair.fromServer.clear();
}

// Passes the whole messages read from the server on; false when the pair
// was cut after one of them.
bool TcpRelay::passServerBytes(Pair &pair)
{
    qsizetype at = 0;
    // Five bytes are the message type and the four-byte big-endian length, the least needed to
    // know a message's size.
    while (pair.fromServer.size() - at >= 5) {
        const auto *p = reinterpret_cast<const unsigned char *>(pair.fromServer.constData() + at);
        const quint32 length = (quint32(p[1]) << 24) | (quint32(p[2]) << 16) | (quint32(p[3]) << 8) | quint32(p[4]);
        // The length counts itself but not the type byte. For "COMMIT" with its ending zero it is
        // 4 + 7 = 11, so the whole message takes 12 bytes, and the tag starts at offset 5.
        const qsizetype whole = 1 + qsizetype(length);
        if (pair.fromServer.size() - at < whole)
            break;
        bool cut = false;
        {
            // Locked for the comparison only, so a slow send below doesn't block the threads
            // giving orders.
            std::lock_guard lock(m_mutex);
            if (p[0] == 'C' && !m_cutTag.isEmpty()
                && QByteArray(reinterpret_cast<const char *>(p + 5), qsizetype(length) - 4).startsWith(m_cutTag)) {
                cut = true;
                m_cutTag.clear();
            }
        }
        // Sent before the cut, so the matching message itself is still passed to the client.
        sendAll(pair.client, pair.fromServer.constData() + at, whole);
        at += whole;
        if (cut) {
            ++m_cuts;
            closePair(pair);
            return false;
        }
    }
    // An incomplete message stays at the front of the buffer until later bytes complete it.
    pair.fromServer.remove(0, at);
    return true;
}

void TcpRelay::run()
{
    char buffer[65536];
    while (!m_stop) {
        bool hold;
        {
            std::lock_guard lock(m_mutex);
            // Read once for the whole round; a change made during the poll takes effect in the
            // next one.
            hold = m_hold;
        }
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        // In other modes the listener is not polled, so connections wait in its backlog and are
        // never accepted.
        if (m_mode == Mode::Forward)
            fds.push_back({m_listen, POLLIN, 0});
        for (auto &p : m_pairs) {
            if (p->client < 0)
                continue;
            fds.push_back({p->client, POLLIN, 0});
            // While held, the server's answers stay unread in the socket, but client requests
            // still go through.
            if (!hold)
                fds.push_back({p->server, POLLIN, 0});
        }
        // The timeout makes the loop look at m_stop at least every 200 ms when idle, even if there
        // is no wake pipe.
        if (::poll(fds.data(), nfds_t(fds.size()), 200) <= 0)
            continue;
        for (const pollfd &f : fds) {
            if (!f.revents)
                continue;
            if (f.fd == m_wake[0]) {
                char c[64];
                [[maybe_unused]] const ssize_t n = ::read(m_wake[0], c, sizeof c);
                continue;
            }
            if (f.fd == m_listen) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                // Asked when the connection is taken, not when the loop
                // began: a connection made after setRefusing(false) returned
                // is never refused, however late this thread gets to it.
                bool refuse;
                {
                    std::lock_guard lock(m_mutex);
                    refuse = m_refusing;
                }
                if (refuse) {
                    ::close(client);
                    continue;
                }
                auto pair = std::make_unique<Pair>();
                pair->client = client;
                pair->server = connectTo(m_serverPort);
                if (pair->server < 0) {
                    closePair(*pair);
                    continue;
                }
                m_pairs.push_back(std::move(pair));
                continue;
            }
            for (auto &p : m_pairs) {
                if (p->client < 0)
                    continue;
                if (f.fd == p->client) {
                    const ssize_t n = ::recv(p->client, buffer, sizeof buffer, 0);
                    bool cut = false;
                    bool clientOnly = false;
                    {
                        std::lock_guard lock(m_mutex);
                        if (n > 0 && m_cutOnRequest) {
                            cut = true;
                            m_cutOnRequest = false;
                        }
                        // The text is sought in the bytes of this one read.
                        if (n > 0 && !m_cutRequestText.isEmpty()
                            && QByteArray::fromRawData(buffer, n).contains(m_cutRequestText)) {
                            cut = true;
                            m_cutRequestText.clear();
                        }
                        if (n > 0 && !m_cutClientText.isEmpty()
                            && QByteArray::fromRawData(buffer, n).contains(m_cutClientText)) {
                            clientOnly = true;
                            m_cutClientText.clear();
                        }
                    }
                    if (cut || clientOnly)
                        ++m_cuts;
                    if (clientOnly) {
                        // The server's socket is moved out of the pair first, so closePair leaves
                        // it open; it lives until the destructor. The request that triggered this
                        // is not forwarded.
                        m_orphans.push_back(p->server);
                        p->server = -1;
                        closePair(*p);
                        break;
                    }
                    // A cut request is dropped before sending: the server sees the connection end,
                    // not the request.
                    if (n <= 0 || cut || !sendAll(p->server, buffer, n))
                        closePair(*p);
                    break;
                }
                if (f.fd == p->server) {
                    const ssize_t n = ::recv(p->server, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        // The server ended it: what it said last goes on first.
                        passServerBytes(*p);
                        // passServerBytes may have cut the pair, so the client is checked again
                        // before the incomplete remainder is sent.
                        if (p->client >= 0 && !p->fromServer.isEmpty())
                            sendAll(p->client, p->fromServer.constData(), p->fromServer.size());
                        closePair(*p);
                        break;
                    }
                    p->fromServer.append(buffer, n);
                    passServerBytes(*p);
                    break;
                }
            }
        }
        // Answers held back go on once the hold ends.
        if (!hold)
            for (auto &p : m_pairs)
                if (p->client >= 0 && !p->fromServer.isEmpty())
                    passServerBytes(*p);
        // Finished pairs are removed only here, as the loops above are still walking m_pairs when
        // they close one.
        std::erase_if(m_pairs, [](const auto &p) { return p->client < 0; });
    }
}
