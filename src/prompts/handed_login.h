#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The server login the launcher asked for, handed on to the program it
// starts, so that the user is not asked for the password twice. It travels
// through a pipe the program inherits: the launcher writes it and closes the
// writing end before the program starts, and only the number of the reading
// end is on the program's command line (kHandedLoginOption N). Never a file,
// the command line or the environment. The program reads it once at
// start-up, closes the pipe, gives the password to its first login to that
// server, database and user, and then wipes it.
struct HandedLogin {
    QString server;   // "host:port", as the store's login prompt names it
    QString database;
    QString user;
    QString password;

    HandedLogin() = default;
    HandedLogin(QString server, QString database, QString user, QString password);
    HandedLogin(const HandedLogin &) = default;
    HandedLogin(HandedLogin &&) = default;
    HandedLogin &operator=(const HandedLogin &) = default;
    HandedLogin &operator=(HandedLogin &&) = default;
    ~HandedLogin();

    // Whether a login question is for this server, database and user.
    bool isFor(const QString &server, const QString &database, const QString &user) const;
    // Overwrites the password (in this copy) and empties it.
    void wipe();
};

inline constexpr auto kHandedLoginOption = "--login-fd";

// The launcher's side: a pipe that holds one login, its writing end already
// closed, and the reading end open until this object goes. The reading end
// is closed in every program started meanwhile except one started while
// inheritable() is on.
class LoginPipe {
public:
    explicit LoginPipe(const HandedLogin &login);
    ~LoginPipe();
    LoginPipe(const LoginPipe &) = delete;
    LoginPipe &operator=(const LoginPipe &) = delete;

    // The arguments that name the pipe to the program; empty when the pipe
    // could not be made (the program then asks for the password itself).
    QStringList arguments() const;
    // Whether a program started now inherits the reading end.
    void setInheritable(bool on);

private:
    int m_readEnd = -1;
};

// The program's side: the login on the pipe that the command line names
// (kHandedLoginOption N); the pipe is closed. Nothing when the command line
// names none, or names something that is no pipe holding a whole login.
std::optional<HandedLogin> readHandedLogin(int argc, char **argv);
