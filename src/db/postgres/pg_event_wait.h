#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace db::pg {

// Whether this thread runs the application's event loop (the window's
// thread): there every wait for the server keeps that loop running.
bool onWindowThread();

// The user's input held back while the scope lasts (see db::inputHold()).
class HeldInput {
public:
    HeldInput();
    ~HeldInput();
    HeldInput(const HeldInput &) = delete;
    HeldInput &operator=(const HeldInput &) = delete;

    // The flags an event loop waiting meanwhile runs with: every event when
    // the application holds the input itself; otherwise all but the user's
    // input, which then waits in the window system's queue.
    QEventLoop::ProcessEventsFlags flags() const;

private:
    std::function<void()> m_release;
};

// Waits until the socket is ready to read (or write), or the deadline
// passes (false then). On the window's thread the event loop keeps running
// meanwhile, the user's input held back.
bool waitForSocket(int fd, bool forRead, const QDeadlineTimer &deadline);

} // namespace db::pg
