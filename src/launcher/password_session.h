#pragma once

#include "prompts/handed_login.h"

#include <QString>

#include <optional>

namespace launcher {

// The server's password while the launcher runs: asked in the login dialog
// (through the error reporter) when a server wants one, kept in memory only
// so that joining a server asks once, never written anywhere but into the
// pipe that hands it on to the program, wiped at the end. A connection made
// on another thread (the server form's attempt, the import) has the question
// asked on the window thread, which waits for the answer; an attempt the
// user gave up gets no answer. While it exists it is the stores' password
// prompt (db::setPasswordPrompt).
class PasswordSession {
public:
    PasswordSession();
    ~PasswordSession();
    PasswordSession(const PasswordSession &) = delete;
    PasswordSession &operator=(const PasswordSession &) = delete;

    // The login last given, when it was for the server and database that
    // connection names; for handing on to the program.
    std::optional<HandedLogin> loginFor(const QString &connection) const;

private:
    std::optional<QString> ask(const QString &server, const QString &database, const QString &user,
                               const QString &message);

    QString m_server;
    QString m_database;
    QString m_user;
    std::optional<QString> m_password;
};

} // namespace launcher
