#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A small TCP relay on loopback between the program and a PostgreSQL
// server, run on a thread of its own, for a network or server on a bad day.
// It can accept connections and never answer (a server off behind a
// firewall), hold back the server's answers (a pulled cable, a hung
// server), cut both sockets right after the server's CommandComplete of a
// given command, or when the program next sends something, and refuse new
// connections. The server's messages are read as the protocol frames them
// (type byte, length), so connection strings through it must say
// sslmode=disable and gssencmode=disable.
class TcpRelay {
public:
    enum class Mode {
        Forward, // passes everything on, unless told otherwise
        Silent,  // takes connections and never answers
    };

    TcpRelay(int serverPort, Mode mode = Mode::Forward);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    int port() const { return m_port; }

    // The server's answers are kept back while on (and passed on in order
    // when it is turned off).
    void setHold(bool on);
    // Cuts the connection that next carries the server's CommandComplete
    // whose tag starts with tag, right after passing that message on. Once.
    void cutAfterCommandComplete(const QByteArray &tag);
    // Cuts the connection that next gets something from the program, before
    // passing it on. Once.
    void cutOnNextRequest();
    // Cuts the connection that next gets something from the program holding
    // these bytes (a statement's text), before passing it on. Once.
    void cutOnRequestContaining(const QByteArray &text);
    // Swallows what the program next sends holding these bytes and cuts
    // only the program's side of that connection: the server's side stays
    // open, so the server never learns that the program went (a line cut
    // on the program's side, a desk switched off) until the relay ends.
    // Once.
    void cutClientOnRequestContaining(const QByteArray &text);
    // New connections are closed at once while on; a change holds for every
    // connection made after the call returns.
    void setRefusing(bool on);
    // How many connections were cut on request.
    int cuts() const { return m_cuts.load(); }

    // A loopback port nobody listens on.
    static int closedPort();

private:
    struct Pair;
    void run();
    void wake();
    void closePair(Pair &pair);
    bool passServerBytes(Pair &pair);

    int m_serverPort;
    Mode m_mode;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    bool m_hold = false;
    bool m_refusing = false;
    bool m_cutOnRequest = false;
    QByteArray m_cutRequestText;
    QByteArray m_cutClientText;
    std::vector<int> m_orphans; // server sides of connections whose program side was cut
    QByteArray m_cutTag;
    std::atomic<int> m_cuts{0};
    std::vector<std::unique_ptr<Pair>> m_pairs;
};
