#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// Thin owners of the SQLite handles the store maker writes a new store
// through. Every failure throws std::runtime_error with SQLite's text.
namespace store {

[[noreturn]] void fail(const QString &message);

class Db {
public:
    // Opens an existing file (the caller has just created it empty).
    explicit Db(const QString &path);
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    ~Db();

    sqlite3 *handle() const { return m_db; }

    // Runs one or more statements; what names the step in the message.
    void exec(const QByteArray &sql, const char *what);
    // The first column of the first row of a query, as text.
    QString scalarText(const char *sql);
    void close();

private:
    sqlite3 *m_db = nullptr;
};

// One prepared INSERT, run many times. Parameters are numbered from 1.
class Insert {
public:
    Insert(Db &db, const char *sql);
    Insert(const Insert &) = delete;
    Insert &operator=(const Insert &) = delete;
    ~Insert();

    Insert &bind(int index, std::int64_t value);
    Insert &bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Insert &bind(int index, double value);
    Insert &bind(int index, std::string_view text);
    Insert &bind(int index, const char *text) { return bind(index, std::string_view(text)); }
    Insert &bindNull(int index);

    // Runs the statement and returns the key of the new row.
    std::int64_t run();

private:
    void check(int rc);
    [[noreturn]] void failHere();

    sqlite3 *m_db;
    const char *m_sql;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace store
