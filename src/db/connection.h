#pragma once

#include "db/store.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace db {

class Dataset;
class StoreFollower;

// The program's connection to its store: a file path or a server
// connection string. The store is opened read-write and never created: a
// missing file, a locked store or a file that is not a store makes open()
// throw DbError with the store's text.
//
// A store another program holds locked, or a server login the user gave
// up, is tried once: until close() or clearFailure(), open() fails again at
// once with the same report instead of waiting for the lock or asking for
// the password again (every dataset of a start-up opens the connection).
//
// A connection that failed is tried again by the next open(); when that one
// works, the handler set with setReopenedHandler() runs (to open what stayed
// closed).
class Connection {
public:
    // A file path or a server connection string, told apart by its shape.
    explicit Connection(QString name, QString locator);
    // A store as the program's choice found it.
    Connection(QString name, StoreTarget target);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &name() const { return m_name; }
    // The file path or connection string the store is made from.
    const QString &path() const { return m_target.locator; }
    const StoreTarget &target() const { return m_target; }

    bool isOpen() const { return m_store && m_store->isOpen(); }
    // Opens the store when it is not open yet; throws DbError on failure.
    void open();
    void close();
    // Forgets a failure on a locked store: the next open() tries again.
    void clearFailure() { m_lockedReport.clear(); }
    // How many times open() went to the store.
    int openAttempts() const { return m_openAttempts; }
    // Whether the last open() failed.
    bool hasFailed() const { return m_failed; }
    void setReopenedHandler(std::function<void()> handler) { m_reopened = std::move(handler); }

    // The store; null before the first open().
    Store *store() const { return m_store.get(); }

    // Runs one statement without result rows; values only as parameters.
    void exec(const QString &sql, const QVariantList &params = {});

    // ---- following the store
    // From now on, while the store is open (also after it is opened again),
    // the datasets on this connection that follow the store show what
    // others change: a thread of its own waits for their commits and reads
    // the rows again on a connection of its own, and the window's thread
    // puts them in place (see StoreFollower). Returns whether the store can
    // tell of changes (false: nothing is followed).
    bool followStore();
    void stopFollowingStore();
    bool isFollowingStore() const { return m_follow; }
    // What follows the store for this connection; null until followStore().
    StoreFollower *follower() const { return m_follower.get(); }

    // The datasets made on this connection (each adds itself).
    const std::vector<Dataset *> &datasets() const { return m_datasets; }
    void addDataset(Dataset *dataset);
    void removeDataset(Dataset *dataset);

private:
    bool startWatching();

    QString m_name;
    StoreTarget m_target;
    std::unique_ptr<Store> m_store;
    QString m_lockedReport;
    bool m_lockedWasConnecting = false;
    bool m_failed = false;
    std::function<void()> m_reopened;
    int m_openAttempts = 0;
    std::vector<Dataset *> m_datasets;
    bool m_follow = false;
    std::unique_ptr<StoreFollower> m_follower;
};

} // namespace db
