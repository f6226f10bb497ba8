#include "terminal_password.h"

#include "db/store.h"

#include <QString>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tool {
namespace {

// The terminal's settings from before the question, for a signal that ends
// the tool while echo is off (Ctrl-C at the prompt).
termios g_beforeQuestion{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_previous[std::size(kEndingSignals)];

// Gives the terminal its echo back, then lets the signal do what it would
// have done (end the tool, as a rule). Only async-signal-safe calls.
void restoreEchoAndResignal(int signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &g_beforeQuestion);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (kEndingSignals[i] == signal)
            sigaction(signal, &g_previous[i], nullptr);
    }
    raise(signal);
}

// Echo off on standard input while the object lives; a signal that ends the
// tool meanwhile leaves the terminal as it was.
class EchoOff {
public:
    EchoOff() : m_changed(tcgetattr(STDIN_FILENO, &m_saved) == 0)
    {
        if (!m_changed)
            return;
        g_beforeQuestion = m_saved;
        struct sigaction restore{};
        restore.sa_handler = restoreEchoAndResignal;
        sigemptyset(&restore.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &restore, &g_previous[i]);
        m_handlers = true;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        m_changed = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_changed)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        for (size_t i = 0; i < std::size(kEndingSignals) && m_handlers; ++i)
            sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios m_saved{};
    bool m_changed;
    bool m_handlers = false;
};

std::optional<QString> askOnTerminal(const QString &user, const QString &message)
{
    // The server's answer to a password that was refused comes first.
    if (!message.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(message));
    std::string line;
    {
        // Echo off before the question: whatever is typed once it shows
        // is read, and never shown.
        const EchoOff quiet;
        std::fprintf(stderr, "%s", qPrintable(u"Пароль пользователя %1: "_s.arg(user)));
        std::fflush(stderr);
        for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
            if (c == EOF) {
                std::fputc('\n', stderr);
                return std::nullopt; // end of input: the user gave up
            }
            line.push_back(char(c));
        }
    }
    const QString password = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return password;
}

} // namespace

void askPasswordsOnTerminal()
{
    if (isatty(STDIN_FILENO))
        db::setPasswordPrompt(askOnTerminal);
}

} // namespace tool
