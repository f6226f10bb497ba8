/*
 * Answers the stores' questions for a password and remembers the last login, so that the same
 * server, database and user need not be asked about twice. The constructor installs a callback
 * that calls ask on the application object's thread; the destructor removes it, since it points at
 * this object. The password and the three names beside it describe one login and are replaced
 * together.
 */
#include "launcher/password_session.h"

#include "launcher/connect_wait.h"
#include "prompts/error_reporter.h"
#include "db/store.h"

#include <QCoreApplication>
#include <QThread>

namespace launcher {

PasswordSession::PasswordSession()
{
    db::setPasswordPrompt([this](const QString &server, const QString &database, const QString &user,
                                 const QString &message) {
        // Everything happens on the window's thread, which alone keeps the
        // password; a question from an attempt the user gave up is not asked.
        const std::function<bool()> givenUp = attemptGivenUpCheck();
        std::optional<QString> answer;
        QObject *windows = QCoreApplication::instance();
        const auto askHere = [&] {
            // Checked when the question's turn comes, so giving up while it is still queued counts
            // as well.
            if (!givenUp())
                answer = ask(server, database, user, message);
        };
        // A blocking queued call to the current thread would deadlock, so on the windows' own
        // thread askHere runs directly. The references it captures stay valid because the asking
        // thread waits for it.
        if (windows && QThread::currentThread() != windows->thread())
            QMetaObject::invokeMethod(windows, askHere, Qt::BlockingQueuedConnection);
        else
            askHere();
        return answer;
    });
}

PasswordSession::~PasswordSession()
{
    db::setPasswordPrompt(nullptr);
    if (m_password)
        m_password->fill(u'\0');
}

std::optional<HandedLogin> PasswordSession::loginFor(const QString &connection) const
{
    if (!m_password)
        return std::nullopt;
    const auto [server, database] = db::serverAndDatabase(connection);
    if (server != m_server || database != m_database)
        return std::nullopt;
    return HandedLogin(m_server, m_database, m_user, *m_password);
}

std::optional<QString> PasswordSession::ask(const QString &server, const QString &database, const QString &user,
                                            const QString &message)
{
    // The first question of a new connection: the password given before.
    if (message.isEmpty() && m_password && user == m_user && server == m_server && database == m_database)
        return m_password;
    std::optional<QString> answer = errorReporter().askPassword(server, database, user, message);
    if (m_password)
        m_password->fill(u'\0');
    m_server = server;
    m_database = database;
    m_user = user;
    // An answer without a value clears the kept password, and loginFor then returns nothing.
    m_password = answer;
    return answer;
}

} // namespace launcher
