#pragma once

#include "db/store.h"
#include "prompts/handed_login.h"

#include <QString>
#include <QtGlobal>

#include <exception>

using namespace Qt::StringLiterals;

// Start-up and end of the program.

// Creates the main window Form1, then DataModule1 over the store that
// storePath names (a file or a server's connection string), then Form3 … Form17, in that order; none is shown. A dataset
// that fails to open is reported through errorReporter() and start-up goes
// on. Anything else that fails is thrown.
void createProgramObjects(const QString &storePath = u"BD.sqlite"_s);
// The same over the store the working directory's choice found.
void createProgramObjects(const db::StoreTarget &store);

// The login the launcher handed on (see HandedLogin): the first login
// question for its server, database and user gets its password instead of
// the login dialog. It is wiped once asked for, and when start-up is over
// whether it was asked for or not.
void acceptHandedLogin(HandedLogin login);

// Destroys whatever createProgramObjects() made, in the reverse order of
// creation (Form17 … Form3, the data module, Form1), and clears the globals.
void destroyProgramObjects();

// Where an error that escaped start-up came from, for the failure box.
struct StartupFailure {
    QString className;  // the exception's class, demangled
    QString module;     // file name of the executable
    quintptr offset;    // the raising code's offset within it, or 0
    QString message;
};
StartupFailure describeStartupFailure(const std::exception &error);

// The whole run inside an existing VypusknikApplication: start-up, the main
// window, the event loop until the main window is closed, then the objects
// destroyed. Returns the exit code: 0 after the main window was closed, 1
// when start-up failed (after the failure box). Without a store named, the
// working directory decides (BD.connection, else BD.sqlite).
int runProgram(const QString &storePath = QString());
