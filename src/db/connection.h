#pragma once

#include <QString>
#include <QSqlDatabase>
#include <QVariant>
#include <QVariantList>

struct sqlite3;

namespace db {

// One connection to an SQLite store. The file is opened read-write and is
// never created: a missing file, a locked file or a file that is not an
// SQLite database makes open() throw DbError with the store's text.
class Connection {
public:
    explicit Connection(QString name, QString path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &name() const { return m_name; }
    const QString &path() const { return m_path; }

    bool isOpen() const { return m_open; }
    // Opens the store when it is not open yet; throws DbError on failure.
    void open();
    void close();

    sqlite3 *handle() const { return m_handle; }
    int busyTimeoutMs() const { return m_busyTimeoutMs; }
    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }

    // Runs one statement without result rows; values only as parameters.
    void exec(const QString &sql, const QVariantList &params = {});
    // Number of rows the last statement changed.
    int changes() const;
    qint64 lastInsertRowId() const;

private:
    QString m_name;
    QString m_path;
    QString m_qtName;
    sqlite3 *m_handle = nullptr;
    bool m_open = false;
    int m_busyTimeoutMs = 3000;
};

// Registers a Unicode-aware LIKE (case folding for every script) on a raw
// handle; used by Connection and by the store tools.
bool registerUnicodeLike(sqlite3 *handle);

} // namespace db
