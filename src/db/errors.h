#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// Every failure of the data layer is a DbError carrying the user-facing text.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message);
    const QString &message() const noexcept { return m_message; }
    // Code address that raised the error (for the start-up failure box).
    const void *address() const noexcept { return m_address; }

private:
    QString m_message;
    const void *m_address;
};

// A text that the field cannot take (an integer field given letters, say).
class ConvertError : public DbError {
public:
    using DbError::DbError;
};

// The store is held by another program (locked); opening it again at once
// would only wait for the lock again.
class StoreLockedError : public DbError {
public:
    using DbError::DbError;
};

// No connection to the store's server could be made (refused, no answer,
// no such database, login refused, a connection string that cannot be
// read). Every dataset of a start-up would only meet the same failure.
class ConnectionFailedError : public DbError {
public:
    using DbError::DbError;
};

// The server wants a password and the user gave none: asking again at once
// would only ask again.
class LoginGivenUpError : public ConnectionFailedError {
public:
    using ConnectionFailedError::ConnectionFailedError;
};

// The server has no connection left to give (its max_connections reached):
// trying again helps once other desks have closed theirs.
class ServerFullError : public ConnectionFailedError {
public:
    using ConnectionFailedError::ConnectionFailedError;
};

// The connection was lost while the server committed a change, and the
// server could not be asked afterwards whether it did: the change may or
// may not be stored. token names the unit of work for
// Store::writeOutcome().
class UncertainWriteError : public DbError {
public:
    UncertainWriteError(const QString &message, QString token) : DbError(message), m_token(std::move(token)) {}
    const QString &token() const noexcept { return m_token; }

private:
    QString m_token;
};

inline const char *const kRowNotFoundText =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";

} // namespace db
