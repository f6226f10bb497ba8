#pragma once

#include "launcher/access_move.h"

#include <QString>

// Joining the office's server from the first-start dialog: the server form,
// a try at once (the password asked in the login dialog, never written
// down, handed on to the program only through a pipe), the program's tables made on request in an empty database, and
// BD.connection written with the connection as it was entered.
namespace launcher {

enum class JoinResult {
    Joined, // BD.connection is in the folder; the program can start
    Back    // the user gave up: the folder is as it was
};

// Shows the server form until a connection is made and the database holds
// the program's tables (made there on request, empty, with the demo data or
// with the rows of an Access file that import brings over), or the user
// gives up. Each try shows the wait "Подключение к серверу…", whose "Отмена"
// brings the form back; each failure is said in a box and the form comes
// back with what was typed. connectionFile is the BD.connection to write;
// joined, when given, gets the connection string written there.
JoinResult joinServer(const QString &connectionFile, const AccessImportSetup &import, QString *joined = nullptr);

// Writes the connection string, on one line, as the file connectionFile
// (replaced whole or not at all); a failure is reported. Returns success.
bool writeConnectionFile(const QString &connectionFile, const QString &connection);

} // namespace launcher
