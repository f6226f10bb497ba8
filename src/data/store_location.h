#pragma once

#include "db/store.h"

#include <QDir>
#include <QString>

// Which store the program works on is decided by its working directory:
// the PostgreSQL server that a file BD.connection there names, or else the
// file BD.sqlite. Nothing is created either way.

inline constexpr const char *kConnectionFileName = "BD.connection";
inline constexpr const char *kStoreFileName = "BD.sqlite";

// The connection string a BD.connection text holds: its lines without
// blank ones and those starting with "#", trimmed and joined with blanks
// (a URI, or libpq "key=value" settings over several lines). A file with no
// setting at all stands for libpq's defaults ("postgresql://").
QString connectionStringFromText(const QString &text);

// The store of a working directory as a choice: the server its
// BD.connection names (a text that is no connection string makes a choice
// that reports BD.connection, the line and libpq's reason, and tries
// nothing), else the file BD.sqlite.
db::StoreTarget chooseStore(const QDir &workingDir = QDir::current());
