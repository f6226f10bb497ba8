#include "launcher/password_session.h"

#include "prompts/error_reporter.h"
#include "db/store.h"

#include <QCoreApplication>
#include <QThread>

namespace launcher {

PasswordSession::PasswordSession()
{
    db::setPasswordPrompt([this](const QString &user, const QString &message) { return ask(user, message); });
}

PasswordSession::~PasswordSession()
{
    db::setPasswordPrompt({});
    if (m_password)
        m_password->fill(u'\0');
}

std::optional<QString> PasswordSession::ask(const QString &user, const QString &message)
{
    // The first question of a new connection: the password given before.
    if (message.isEmpty() && m_password && user == m_user)
        return m_password;
    std::optional<QString> answer;
    QObject *windows = QCoreApplication::instance();
    if (windows && QThread::currentThread() != windows->thread())
        QMetaObject::invokeMethod(
            windows, [&] { answer = errorReporter().askPassword(user, message); }, Qt::BlockingQueuedConnection);
    else
        answer = errorReporter().askPassword(user, message);
    if (m_password)
        m_password->fill(u'\0');
    m_user = user;
    m_password = answer;
    return answer;
}

} // namespace launcher
