#pragma once

namespace db {

// Wakes a thread that waits in poll(): a file descriptor that becomes
// readable when raised (from any thread) and stays so until cleared.
class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;

    void raise();
    void clear();
    bool isRaised() const;
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// What ended a wait for a socket.
enum class WaitEnd { Ready, Woken, Interrupted, TimedOut };

// Waits until fd is ready for events (POLLIN or POLLOUT; fd < 0: none),
// wake is raised (when given), stop is raised, or timeoutMs passes (-1:
// never). stop wins over the others.
WaitEnd waitForSocket(int fd, short events, int timeoutMs, const Wakeup *wake, const Wakeup &stop);

} // namespace db
