#include "app/end_signals.h"

#include "app/main_window.h"

#include <QApplication>
#include <QSocketNotifier>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

int wakeFds[2] = {-1, -1};
std::atomic<bool> signalled = false;

// Only what is safe in a signal handler: one byte into the socket.
void onEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
    errno = saved;
}

void closeProgramWindows()
{
    char bytes[16];
    while (::read(wakeFds[1], bytes, sizeof bytes) > 0) {
    }
    signalled = true;
    // A modal window first, as the user would close it (while starting:
    // the login dialog, as by its "Отмена", or a start-up message); then
    // the main window, whose closing ends the program. Still starting, the
    // main window is not shown yet: start-up sees the end and stops.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (modal == Form1 || !modal->close())
            break;
    }
    if (Form1 && Form1->isVisible())
        Form1->close();
}

} // namespace

void closeOnEndSignals()
{
    if (wakeFds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0) {
        wakeFds[0] = wakeFds[1] = -1;
        return;
    }
    auto *notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, closeProgramWindows);
    struct sigaction action{};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

bool endSignalled()
{
    return signalled;
}
