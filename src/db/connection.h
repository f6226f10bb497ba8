#pragma once

#include "db/store.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace db {

// The program's connection to its store: a file path or a server
// connection string. The store is opened read-write and never created: a
// missing file, a locked store or a file that is not a store makes open()
// throw DbError with the store's text.
//
// A store another program holds locked is tried once: until close() or
// clearFailure(), open() fails again at once with the same report instead
// of waiting for the lock again (every dataset of a start-up opens the
// connection).
class Connection {
public:
    explicit Connection(QString name, QString locator);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &name() const { return m_name; }
    // The file path or connection string the store is made from.
    const QString &path() const { return m_locator; }

    bool isOpen() const { return m_store && m_store->isOpen(); }
    // Opens the store when it is not open yet; throws DbError on failure.
    void open();
    void close();
    // Forgets a failure on a locked store: the next open() tries again.
    void clearFailure() { m_lockedReport.clear(); }
    // How many times open() went to the store.
    int openAttempts() const { return m_openAttempts; }

    // The store; null before the first open().
    Store *store() const { return m_store.get(); }

    // Runs one statement without result rows; values only as parameters.
    void exec(const QString &sql, const QVariantList &params = {});

private:
    QString m_name;
    QString m_locator;
    std::unique_ptr<Store> m_store;
    QString m_lockedReport;
    int m_openAttempts = 0;
};

} // namespace db
