#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

class QDialog;

// Every message box of the program goes through one reporter. The default
// one shows modal boxes (through runDialog()), whose texts are plain text:
// a file's or a server's name shows as it is, never as markup. Tests install
// one that records instead.

// The text of the default error report: the message, with a full stop
// appended when its last character sorts after "." (an empty message stays
// empty).
QString errorBoxText(const QString &message);

// The text of the box shown when start-up itself fails:
// "Exception <class> in module <module> at <offset>." + line break + message,
// the offset as (at least) eight upper-case hexadecimal digits and a full
// stop added when a non-empty message does not end with one.
QString startupFailureText(const QString &className, const QString &module, quintptr offset,
                           const QString &message);

// The application title for an executable path: the file name without its
// folder, cut before its first full stop, every character after the first in
// lower case.
QString applicationTitleFromPath(const QString &path);

// The title of this process (caption of the error boxes).
QString applicationTitle();

class ErrorReporter {
public:
    ErrorReporter() = default;
    virtual ~ErrorReporter();
    ErrorReporter(const ErrorReporter &) = delete;
    ErrorReporter &operator=(const ErrorReporter &) = delete;

    // The default error report: stop icon, OK only, captioned with the
    // application title, text as errorBoxText().
    virtual void reportError(const QString &message);

    // An error that escaped start-up: a box without owner window captioned
    // "Application Error", stop icon, OK only, text as startupFailureText().
    virtual void reportStartupFailure(const QString &className, const QString &module,
                                      quintptr offset, const QString &message);

    // A question with OK (the default, Enter) and Cancel (Esc and the close
    // box), centred on the screen. Returns true for OK.
    virtual bool confirm(const QString &caption, const QString &text);

    // The server wants a password that none of libpq's own sources gave:
    // asks the user in the login dialog (server, database and user name
    // preset, password hidden, the server's message after a failed try).
    // Returns the password, or nothing when the user gives up.
    virtual std::optional<QString> askPassword(const QString &server, const QString &database, const QString &user,
                                               const QString &serverMessage);

    // The server has not answered a statement for a while: shows the small
    // modal wait box "Ожидание ответа сервера…" with "Отмена", which calls
    // cancel (as its close box does). Returns what takes the box away.
    virtual std::function<void()> showServerWait(const QString &server, std::function<void()> cancel);

    // Something the user should know that needs no answer now (others'
    // changes cannot be followed for a while): a small box beside the
    // windows that takes neither the focus nor any input from them, with
    // OK. Returns what takes the box away (when it no longer holds).
    virtual std::function<void()> showNotice(const QString &text);
    // A question with several answers, one button each: the first is the
    // default (Enter), the last is also taken by Esc and the close box.
    // Returns the index of the answer given.
    virtual int choose(const QString &caption, const QString &text, const QStringList &answers);

    // Runs a dialog modally (its own exec()) and returns its result; the
    // default boxes above run through it too. Tests fill in or read the
    // dialog through its own accessors instead.
    virtual int runDialog(QDialog &dialog);

    // The desktop's file dialog for a file to read, starting in folder and
    // offering filter ("Name (*.ext);;..."). Returns the path, or an empty
    // text when the user gives up.
    virtual QString chooseFileToOpen(const QString &caption, const QString &folder, const QString &filter);

    // The desktop's file dialog for a file to write, proposing path (which
    // the user is asked about before it is overwritten). Returns the path,
    // or an empty text when the user gives up.
    virtual QString chooseFileToSave(const QString &caption, const QString &path, const QString &filter);
};

// The reporter in use: the one installed by setErrorReporter(), or the
// default one.
ErrorReporter &errorReporter();
// Installs a reporter (not owned); nullptr restores the default one.
void setErrorReporter(ErrorReporter *reporter);
