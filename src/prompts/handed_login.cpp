#include "prompts/handed_login.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most a login may take on the pipe: it is written whole before the
// program starts, so it must fit into the pipe at once (Linux keeps 64 KiB).
constexpr qsizetype kMostBytes = 16 * 1024;

void wipeBytes(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void appendWiped(QByteArray &to, QByteArray from)
{
    to.append(from);
    wipeBytes(from);
}

} // namespace

HandedLogin::HandedLogin(QString server, QString database, QString user, QString password)
    : server(std::move(server)), database(std::move(database)), user(std::move(user)), password(std::move(password))
{
}

HandedLogin::~HandedLogin()
{
    wipe();
}

bool HandedLogin::isFor(const QString &server, const QString &database, const QString &user) const
{
    return this->server == server && this->database == database && this->user == user;
}

void HandedLogin::wipe()
{
    // A text shared with another copy is copied before it is filled; the
    // last copy to go fills the one they shared.
    password.fill(u'\0');
    password.clear();
}

LoginPipe::LoginPipe(const HandedLogin &login)
{
    QByteArray bytes;
    bytes.reserve(kMostBytes + 4);
    for (const QString *field : {&login.server, &login.database, &login.user}) {
        appendWiped(bytes, field->toUtf8());
        bytes.append('\0');
    }
    appendWiped(bytes, login.password.toUtf8());
    int ends[2];
    if (bytes.size() <= kMostBytes && ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        const ssize_t written = ::write(ends[1], bytes.constData(), size_t(bytes.size()));
        ::close(ends[1]);
        if (written == ssize_t(bytes.size()))
            m_readEnd = ends[0];
        else
            ::close(ends[0]);
    }
    wipeBytes(bytes);
}

LoginPipe::~LoginPipe()
{
    if (m_readEnd >= 0)
        ::close(m_readEnd);
}

QStringList LoginPipe::arguments() const
{
    if (m_readEnd < 0)
        return {};
    return {QString::fromLatin1(kHandedLoginOption), QString::number(m_readEnd)};
}

void LoginPipe::setInheritable(bool on)
{
    if (m_readEnd >= 0)
        ::fcntl(m_readEnd, F_SETFD, on ? 0 : FD_CLOEXEC);
}

std::optional<HandedLogin> readHandedLogin(int argc, char **argv)
{
    int fd = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], kHandedLoginOption) == 0) {
            char *end = nullptr;
            const long number = std::strtol(argv[i + 1], &end, 10);
            if (end && *end == '\0' && number > 2 && number < 65536)
                fd = int(number);
            break;
        }
    }
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
        return std::nullopt;
    // Never waits: the launcher wrote the whole login and closed its end
    // before this program started. A pipe still open for writing elsewhere
    // is not the launcher's.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    QByteArray bytes(kMostBytes + 1, '\0');
    qsizetype got = 0;
    bool whole = false;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n > 0) {
            got += n;
        } else if (n == 0) {
            whole = true;
            break;
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    std::optional<HandedLogin> login;
    QList<qsizetype> ends;
    for (qsizetype i = 0; whole && i < got; ++i)
        if (bytes[i] == '\0')
            ends.append(i);
    if (whole && ends.size() == 3) {
        const auto field = [&](qsizetype from, qsizetype to) {
            return QString::fromUtf8(bytes.constData() + from, to - from);
        };
        login.emplace(field(0, ends[0]), field(ends[0] + 1, ends[1]), field(ends[1] + 1, ends[2]),
                      field(ends[2] + 1, got));
    }
    wipeBytes(bytes);
    return login;
}
