/*
 * Manages the lifetime of one store and of the follower that watches it for changes. open()
 * creates the store object on first use, opens it and, if following was asked for, hands the
 * follower a channel; close() undoes this in reverse but keeps the store object for the next
 * open(). Failures are remembered between calls, so that a locked store is not waited for again
 * and a later success can run the reopened handler. Datasets are held as plain pointers, not
 * owned.
 */
#include "db/connection.h"

#include "db/dataset.h"
#include "db/errors.h"
#include "db/store_follower.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace db {

Connection::Connection(QString name, QString locator)
    : m_name(std::move(name)),
      m_target(isServerLocator(locator) ? StoreTarget::server(locator) : StoreTarget::file(locator))
{
}

Connection::Connection(QString name, StoreTarget target) : m_name(std::move(name)), m_target(std::move(target)) {}

Connection::~Connection()
{
    // The follower goes before the store it watches. Datasets may outlive the connection, so their
    // pointers back to it are cleared.
    m_follower.reset();
    close();
    for (Dataset *d : m_datasets)
        d->m_connection = nullptr;
}

void Connection::open()
{
    if (isOpen())
        return;
    if (!m_lockedReport.isEmpty()) {
        // The remembered failure is thrown as the same kind of error as the first time, so callers
        // can still tell a failed login from a locked store.
        if (m_lockedWasConnecting)
            throw ConnectionFailedError(m_lockedReport);
        throw DbError(m_lockedReport);
    }
    // A problem found when the store was chosen ends here: no store is made and the attempt is not
    // counted.
    if (!m_target.problem.isEmpty()) {
        m_failed = true;
        throw ConnectionFailedError(m_target.problem);
    }
    if (!m_store)
        m_store = makeStore(m_target);
    ++m_openAttempts;
    try {
        m_store->open();
        if (m_follow)
            startWatching();
    } catch (const StoreLockedError &e) {
        m_failed = true;
        m_lockedReport = e.message();
        m_lockedWasConnecting = false;
        throw;
    } catch (const LoginGivenUpError &e) {
        m_failed = true;
        m_lockedReport = e.message();
        m_lockedWasConnecting = true;
        throw;
    } catch (const DbError &) {
        m_failed = true;
        throw;
    }
    if (m_failed) {
        // Cleared before the handler runs, so code called from it already sees the connection as
        // working.
        m_failed = false;
        if (m_reopened)
            m_reopened();
    }
}

void Connection::close()
{
    // Also ends the quick repeat of a locked or given-up failure: the next open() goes to the
    // store again.
    m_lockedReport.clear();
    // The following thread's connection goes before the store's.
    if (m_follower)
        m_follower->stop();
    if (m_store)
        m_store->close();
}

void Connection::addDataset(Dataset *dataset)
{
    m_datasets.push_back(dataset);
}

void Connection::removeDataset(Dataset *dataset)
{
    m_datasets.erase(std::remove(m_datasets.begin(), m_datasets.end(), dataset), m_datasets.end());
    if (m_follower)
        m_follower->forget(dataset);
}

bool Connection::followStore()
{
    // Remembered even while the store is closed; open() then starts the watching. The false
    // returned in that case does not mean that following was refused.
    m_follow = true;
    if (!m_follower)
        m_follower = std::make_unique<StoreFollower>(*this);
    return isOpen() && startWatching();
}

void Connection::stopFollowingStore()
{
    m_follow = false;
    m_follower.reset();
}

bool Connection::startWatching()
{
    // Needs an existing store, so it is called only once the store is open.
    std::unique_ptr<FollowChannel> channel = m_store->followChannel();
    if (!channel)
        return false;
    m_follower->start(std::move(channel));
    return true;
}

void Connection::exec(const QString &sql, const QVariantList &params)
{
    if (!isOpen())
        throw DbError(u"Connection is not open."_s);
    m_store->exec(sql, params);
}

} // namespace db
