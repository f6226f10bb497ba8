#include "launcher/password_session.h"

#include "prompts/error_reporter.h"
#include "db/store.h"

#include <QCoreApplication>
#include <QThread>

namespace launcher {

PasswordSession::PasswordSession()
{
    db::setPasswordPrompt([this](const QString &server, const QString &database, const QString &user,
                                 const QString &message) { return ask(server, database, user, message); });
}

PasswordSession::~PasswordSession()
{
    db::setPasswordPrompt(nullptr);
    if (m_password)
        m_password->fill(u'\0');
}

std::optional<QString> PasswordSession::ask(const QString &server, const QString &database, const QString &user,
                                            const QString &message)
{
    // The first question of a new connection: the password given before.
    if (message.isEmpty() && m_password && user == m_user && server == m_server && database == m_database)
        return m_password;
    std::optional<QString> answer;
    QObject *windows = QCoreApplication::instance();
    if (windows && QThread::currentThread() != windows->thread())
        QMetaObject::invokeMethod(
            windows, [&] { answer = errorReporter().askPassword(server, database, user, message); }, Qt::BlockingQueuedConnection);
    else
        answer = errorReporter().askPassword(server, database, user, message);
    if (m_password)
        m_password->fill(u'\0');
    m_server = server;
    m_database = database;
    m_user = user;
    m_password = answer;
    return answer;
}

} // namespace launcher
