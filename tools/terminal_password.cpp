#include "terminal_password.h"

#include "db/store.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tool {
namespace {

// Echo off on standard input while the object lives.
class EchoOff {
public:
    EchoOff() : m_changed(tcgetattr(STDIN_FILENO, &m_saved) == 0)
    {
        if (!m_changed)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        m_changed = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_changed)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios m_saved{};
    bool m_changed;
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
