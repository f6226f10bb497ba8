/*
 * Wakes a waiting thread through an eventfd counter, which poll() can watch next to a socket.
 */
#include "db/follow_wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace db {

Wakeup::Wakeup() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Wakeup::raise()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
}

// One read resets the whole counter, so several raises are cleared together; being non-blocking,
// it returns at once when nothing was raised.
void Wakeup::clear()
{
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_fd, &value, sizeof value);
}

bool Wakeup::isRaised() const
{
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

WaitEnd waitForSocket(int fd, short events, int timeoutMs, const Wakeup *wake, const Wakeup &stop)
{
    pollfd p[3] = {{stop.fd(), POLLIN, 0}, {wake ? wake->fd() : -1, POLLIN, 0}, {fd, events, 0}};
    for (;;) {
        const int n = ::poll(p, 3, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return WaitEnd::TimedOut;
        // Stop goes before the socket, and the socket before wake. Neither signal is cleared here,
        // so one left raised ends the next wait too.
        if (p[0].revents)
            return WaitEnd::Interrupted;
        if (p[2].revents)
            return WaitEnd::Ready;
        return WaitEnd::Woken;
    }
}

} // namespace db
