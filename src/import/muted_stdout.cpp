#include "import/muted_stdout.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace accessdb {

StdoutMute::StdoutMute()
    : m_saved(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)), m_null(open("/dev/null", O_WRONLY | O_CLOEXEC))
{
}

StdoutMute::~StdoutMute()
{
    if (m_depth > 0) {
        m_depth = 1;
        unmute();
    }
    if (m_saved >= 0)
        close(m_saved);
    if (m_null >= 0)
        close(m_null);
}

void StdoutMute::mute()
{
    if (m_depth++ > 0 || m_saved < 0 || m_null < 0)
        return;
    // What the program printed so far goes out first.
    std::fflush(stdout);
    dup2(m_null, STDOUT_FILENO);
}

void StdoutMute::unmute()
{
    if (m_depth == 0 || --m_depth > 0 || m_saved < 0 || m_null < 0)
        return;
    // What the library left in the stream's buffer goes where it was meant
    // for, before the real output comes back.
    std::fflush(stdout);
    dup2(m_saved, STDOUT_FILENO);
}

} // namespace accessdb
