/*
 * Waits for a socket to become ready without freezing the window. On the application object's own
 * thread, waitForSocket() runs a nested event loop in which a socket notifier and a timer each set
 * a flag that ends it; on other threads it simply blocks in poll(). HeldInput brackets the nested
 * loop, and its flags() decide whether that loop processes user input events.
 */
#include "db/postgres/pg_event_wait.h"

#include "db/store.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <poll.h>

#include <algorithm>
#include <climits>

namespace db::pg {

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

HeldInput::HeldInput()
{
    if (inputHold() && onWindowThread())
        m_release = inputHold()();
}

HeldInput::~HeldInput()
{
    if (m_release)
        m_release();
}

QEventLoop::ProcessEventsFlags HeldInput::flags() const
{
    return m_release ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

bool waitForSocket(int fd, bool forRead, const QDeadlineTimer &deadline)
{
    if (!onWindowThread()) {
        pollfd p{fd, short(forRead ? POLLIN : POLLOUT), 0};
        // poll() takes -1 as no limit; a wait beyond INT_MAX milliseconds is cut to fit its int.
        const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
        return ::poll(&p, 1, int(std::min<qint64>(left, INT_MAX))) > 0;
    }
    HeldInput held;
    QEventLoop loop;
    bool ready = false, late = false;
    QSocketNotifier notifier(qintptr(fd), forRead ? QSocketNotifier::Read : QSocketNotifier::Write);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        ready = true;
        // The socket stays ready until it is read or written, so an enabled notifier would keep
        // firing.
        notifier.setEnabled(false);
        loop.wakeUp();
    });
    // A coarse timer may fire a twentieth of its time early: the deadline
    // itself says when the time is up.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!deadline.hasExpired()) {
            // At least 1 ms, so a remainder rounded down to 0 does not make the timer spin.
            timer.start(int(std::max<qint64>(1, deadline.remainingTime())));
            return;
        }
        late = true;
        loop.wakeUp();
    });
    if (!deadline.isForever())
        timer.start(int(std::max<qint64>(0, deadline.remainingTime())));
    while (!ready && !late)
        loop.processEvents(held.flags() | QEventLoop::WaitForMoreEvents);
    return ready;
}

} // namespace db::pg
