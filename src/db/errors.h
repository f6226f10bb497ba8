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

inline const char *const kRowNotFoundText =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";

} // namespace db
