#pragma once

#include <QStringList>

// vypusknik-store import BD.mdb TARGET [--report FILE]
//
// Brings the tables of an office's Access database over into a new store.
// args are the arguments after "import". Returns the exit code: 0 when
// every table was read (rows may have been skipped; the summary says so),
// 1 when nothing was imported, 2 for bad arguments.
int runImportCommand(const QStringList &args);

// The lines of the tool's usage that describe the command.
const char *importUsage();
