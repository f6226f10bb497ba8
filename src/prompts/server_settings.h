#pragma once

#include <QString>

// What the server form asks for, and the connection string made of it: the
// server, port, database and user one by one, or a whole connection string
// in one field (a libpq "key=value ..." string or a postgresql:// address).
// A password never goes into a connection string the program writes down:
// the server's login asks for it.
struct ServerSettings {
    QString host;
    QString port;
    QString database;
    QString user;
    // When not blank, this is the connection, as it is typed (trimmed), and
    // the fields above are not used.
    QString connectionString;
};

// A value for a libpq "key=value" connection string: as it is when it
// needs no quotes, else in single quotes with each ' and \ escaped by a
// backslash (the empty value is '').
QString conninfoValue(const QString &value);

// The connection string settings stand for: the whole string as typed, or
// "host=… port=… dbname=… user=…" of the fields that are filled in, each
// value quoted as conninfoValue() does.
QString connectionString(const ServerSettings &settings);

// Why settings cannot be used as they are, in the program's words, or an
// empty text: nothing filled in, a port that is not a number from 1 to
// 65535, a whole connection string that holds a password.
QString settingsProblem(const ServerSettings &settings);

// Whether a connection string names a password, as libpq reads it: the key
// "password" of a "key=value" string, or the password of a postgresql://
// address (user:password@ or ?password=), an empty one being none.
bool namesPassword(const QString &connectionString);
