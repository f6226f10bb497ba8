/*
 * Gathers notices of changed tables into rounds, has a worker thread read the affected rows again,
 * and puts the results into the datasets on this object's own thread. A notice lands in the
 * pending sets and starts a timer; the timer's round turns those sets into numbered reads for the
 * worker. Results come back as queued calls and are swapped in at once or kept, in order, until
 * their dataset can take them. Worker callbacks reach the shared state only through the event
 * loop, so the members need no lock. start() begins with stop(), and a dataset must be passed to
 * forget() before it goes away.
 */
#include "db/store_follower.h"

#include "db/connection.h"
#include "db/dataset.h"
#include "db/errors.h"
#include "db/follow_worker.h"

#include <QMetaObject>

#include <algorithm>
#include <ctime>

using namespace Qt::StringLiterals;

namespace db {

StoreFollower::StoreFollower(Connection &connection) : m_connection(connection)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &StoreFollower::startRound);
    m_busyRetry.setSingleShot(true);
    connect(&m_busyRetry, &QTimer::timeout, this, &StoreFollower::takeWaiting);
}

StoreFollower::~StoreFollower()
{
    // Ends the worker while the members its handlers lead to still exist.
    stop();
}

void StoreFollower::start(std::unique_ptr<FollowChannel> channel)
{
    stop();
    if (!channel)
        return;
    // Each handler runs on the following thread and hands over to this one.
    FollowWorker::Handlers handlers;
    // The arguments are captured by value because the queued call runs after the worker's
    // references may have ended.
    handlers.changed = [this](const QList<StoreChange> &changes) {
        QMetaObject::invokeMethod(this, [this, changes] { storeChanged(changes); }, Qt::QueuedConnection);
    };
    handlers.read = [this](std::shared_ptr<FollowRows> rows) {
        QMetaObject::invokeMethod(this, [this, rows] { rowsArrived(rows); }, Qt::QueuedConnection);
    };
    handlers.roundDone = [this](quint64 round, const QString &failure) {
        QMetaObject::invokeMethod(this, [this, round, failure] { roundRead(round, failure); }, Qt::QueuedConnection);
    };
    handlers.state = [this](FollowChannel::Outcome outcome, const QString &message) {
        QMetaObject::invokeMethod(this, [this, outcome, message] { stateArrived(outcome, message); },
                                  Qt::QueuedConnection);
    };
    handlers.quiet = [this] {
        // Queued behind the earlier notices, so once the count rises, those have already been
        // handled here.
        QMetaObject::invokeMethod(this, [this] { ++m_quietLooks; }, Qt::QueuedConnection);
    };
    m_worker = std::make_unique<FollowWorker>(std::move(channel), std::move(handlers));
}

void StoreFollower::stop()
{
    // Calls the worker queued before this may still arrive. With no outstanding ids and no round
    // under way, rowsArrived() and roundRead() ignore them; m_round and m_lastId keep counting, so
    // old numbers never match a later channel's.
    m_worker.reset();
    m_following = false;
    m_outstanding.clear();
    m_waiting.clear();
    m_inRound = false;
    m_timer.stop();
    m_busyRetry.stop();
}

void StoreFollower::storeChanged(const QList<StoreChange> &changes)
{
    for (const StoreChange &c : changes) {
        if (c.table.isEmpty()) {
            m_everything = true;
            continue;
        }
        const QString table = c.table.toLower();
        const auto it = m_tables.constFind(table);
        if (c.wholeTable()) {
            // An empty set stands for any row, so this also replaces keys gathered earlier.
            m_tables.insert(table, {}); // any row
        } else if (it == m_tables.cend()) {
            m_tables.insert(table, QSet<qint64>(c.keys.begin(), c.keys.end()));
        } else if (!it->isEmpty()) {
            // Keys are added only to a set that has some: adding 7 to an empty one would narrow
            // "any row" to row 7.
            for (qint64 k : c.keys)
                m_tables[table].insert(k);
        }
    }
    // The planned round will take these notices, or roundRead() plans another when the current one
    // ends.
    if (m_timer.isActive() || m_inRound)
        return;
    // With 50 ms gone since the last round the delay is 150 ms; with 190 ms or 500 ms gone it is
    // the gathering minimum of 20 ms.
    int delay = kGatherMs;
    if (m_lastRound.isValid())
        delay = std::max<qint64>(delay, kRoundSpacingMs - m_lastRound.elapsed());
    schedule(delay);
}

void StoreFollower::catchUp(Dataset *dataset)
{
    Q_UNUSED(dataset);
    // Queued, so that no rows are replaced inside the caller's own call. Every waiting dataset is
    // tried, not just the one named.
    if (!m_waiting.empty())
        QMetaObject::invokeMethod(this, &StoreFollower::takeWaiting, Qt::QueuedConnection);
}

void StoreFollower::forget(Dataset *dataset)
{
    // Each container that holds bare dataset pointers is cleared of this one; a result still on
    // its way then finds no id in rowsArrived() and is dropped.
    m_readAll.erase(std::remove(m_readAll.begin(), m_readAll.end(), dataset), m_readAll.end());
    m_changed.erase(std::remove(m_changed.begin(), m_changed.end(), dataset), m_changed.end());
    m_waiting.erase(dataset);
    for (auto it = m_outstanding.begin(); it != m_outstanding.end();)
        it = it->second == dataset ? m_outstanding.erase(it) : std::next(it);
}

void StoreFollower::writtenHere(const Dataset *writer, const QStringList &tables)
{
    bool added = false;
    for (Dataset *d : m_connection.datasets()) {
        if (d == writer || !d->isActive() || !d->followsStore()
            || std::find(m_readAll.begin(), m_readAll.end(), d) != m_readAll.end())
            continue;
        if (std::any_of(tables.begin(), tables.end(), [d](const QString &t) { return d->readsTable(t); })) {
            m_readAll.push_back(d);
            added = true;
        }
    }
    // No gathering delay here. During a round, roundRead() sees m_readAll filled and starts the
    // next one at once.
    if (added && !m_inRound && !m_timer.isActive())
        schedule(0);
}

int StoreFollower::waitingResults() const
{
    // Counts results, not datasets: two datasets with 2 and 1 results give 3.
    int n = 0;
    for (const auto &[dataset, results] : m_waiting)
        n += int(results.size());
    return n;
}

void StoreFollower::schedule(int delayMs)
{
    // Starting a running timer begins its delay anew, so callers that may meet one check
    // isActive() first; otherwise steady notices could put a round off again and again.
    m_timer.start(delayMs);
}

void StoreFollower::startRound()
{
    if (m_inRound)
        return;
    // Taking the pending sets out leaves empty ones to collect what arrives during this round.
    const QHash<QString, QSet<qint64>> tables = std::exchange(m_tables, {});
    const bool everything = std::exchange(m_everything, false);
    const std::vector<Dataset *> readAll = std::exchange(m_readAll, {});
    std::vector<FollowRead> reads;
    for (Dataset *d : m_connection.datasets()) {
        if (!d->isActive() || !d->followsStore())
            continue;
        // All its rows, the rows of some keys, or nothing.
        bool all = everything || std::find(readAll.begin(), readAll.end(), d) != readAll.end();
        bool concerned = all;
        QList<qint64> keys;
        for (auto it = tables.cbegin(); it != tables.cend() && !all; ++it) {
            if (!d->readsTable(it.key()))
                continue;
            // Any row, or rows of two tables: all.
            all = it->isEmpty() || concerned;
            // If tables A with keys {1, 2} and B with {5} are both read, A gives keys 1 and 2,
            // then B finds concerned set and turns the read into a whole one; the keys are then
            // ignored.
            keys = QList<qint64>(it->begin(), it->end());
            concerned = true;
        }
        if (!concerned)
            continue;
        FollowRead read = d->followRead(all ? QList<qint64>() : keys);
        read.id = ++m_lastId;
        m_outstanding.emplace(read.id, d);
        reads.push_back(std::move(read));
    }
    if (reads.empty() || !m_worker) {
        // roundRead() ignores a call outside a round, so the flag is set even though nothing was
        // submitted.
        m_inRound = true;
        roundRead(m_round, QString());
        return;
    }
    m_inRound = true;
    m_worker->submit(++m_round, std::move(reads));
}

bool StoreFollower::canSwap(const Dataset *dataset) const
{
    // The program's own statement waits for the server (the event loop
    // runs meanwhile, inside a post or a read): nothing moves under it.
    const Store *store = m_connection.store();
    if (store && store->isBusy())
        return false;
    return dataset->takesSwapsNow();
}

namespace {

double threadCpuMs()
{
    // Processor time of this thread alone, so time spent preempted is not counted. 2 s and
    // 500000000 ns give 2500 ms.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace

bool StoreFollower::swap(Dataset *dataset, FollowRows &rows)
{
    const double start = threadCpuMs();
    // No value means the rows were refused; otherwise the flag tells whether the dataset's
    // contents changed, which decides if lookups are told.
    const std::optional<bool> changed = dataset->takeFollowRows(rows);
    m_longestSwapMs = std::max(m_longestSwapMs, threadCpuMs() - start);
    if (!changed) {
        // Changed here since it was read: read again, whole.
        if (std::find(m_readAll.begin(), m_readAll.end(), dataset) == m_readAll.end())
            m_readAll.push_back(dataset);
        if (!m_inRound && !m_timer.isActive())
            schedule(0);
        return false;
    }
    ++m_rereads;
    if (*changed && std::find(m_changed.begin(), m_changed.end(), dataset) == m_changed.end())
        m_changed.push_back(dataset);
    return true;
}

void StoreFollower::rowsArrived(const std::shared_ptr<FollowRows> &rows)
{
    const auto it = m_outstanding.find(rows->id);
    if (it == m_outstanding.end())
        return; // forgotten meanwhile
    Dataset *dataset = it->second;
    m_outstanding.erase(it);
    if (!dataset->isActive())
        return;
    const auto waiting = m_waiting.find(dataset);
    // Earlier results still waiting must go in first, so a new one may not overtake them.
    if (waiting == m_waiting.end() && canSwap(dataset)) {
        swap(dataset, *rows);
        return;
    }
    // Set aside, in order; rows of the whole table make those before them
    // needless.
    auto &list = m_waiting[dataset];
    if (!rows->keyed())
        list.clear();
    list.push_back(rows);
    dataset->setChangesWaiting(true);
    // The end of an edit or hold leads to catchUp(), but a busy store is found free again only by
    // this timer.
    if (dataset->takesSwapsNow())
        m_busyRetry.start(kGatherMs); // only the program's own statement is in the way
}

void StoreFollower::takeWaiting()
{
    bool busy = false;
    // Collected first because the swaps below erase entries of m_waiting, which would upset this
    // iteration.
    std::vector<Dataset *> ready;
    for (const auto &[dataset, results] : m_waiting) {
        if (canSwap(dataset))
            ready.push_back(dataset);
        else if (dataset->takesSwapsNow())
            busy = true;
    }
    for (Dataset *dataset : ready) {
        const auto it = m_waiting.find(dataset);
        if (it == m_waiting.end())
            continue;
        const std::vector<std::shared_ptr<FollowRows>> results = std::move(it->second);
        m_waiting.erase(it);
        dataset->setChangesWaiting(false);
        for (const auto &rows : results)
            if (!swap(dataset, *rows))
                break;
    }
    tellLookups();
    if (busy)
        m_busyRetry.start(kGatherMs);
}

void StoreFollower::roundRead(quint64 round, const QString &failure)
{
    if (round != m_round || !m_inRound)
        return;
    if (!failure.isEmpty()) {
        // The rows stay as they were; the following thread tries again by
        // itself and then tells that anything may have changed.
        m_lastFailure = failure;
        // Makes the next round read every following dataset whole. No round is planned here after
        // a failure; the next notice starts it.
        m_everything = true;
    }
    tellLookups();
    m_inRound = false;
    ++m_rounds;
    m_lastRound.restart();
    // What arrived meanwhile makes the next round.
    if (failure.isEmpty() && (m_everything || !m_tables.isEmpty() || !m_readAll.empty()))
        schedule(m_readAll.empty() ? kRoundSpacingMs : 0);
    emit applied();
}

void StoreFollower::tellLookups()
{
    // Names looked up in a changed dataset.
    if (m_changed.empty())
        return;
    for (Dataset *d : m_connection.datasets()) {
        if (!d->isActive())
            continue;
        // A dataset that looks up in several changed ones is told once.
        if (std::any_of(m_changed.begin(), m_changed.end(), [d](const Dataset *c) { return d->looksUpIn(c); }))
            d->lookupRowsChanged();
    }
    m_changed.clear();
}

void StoreFollower::stateArrived(FollowChannel::Outcome outcome, const QString &message)
{
    ++m_connectTries;
    // A state queued before stop() can arrive after it, when there is no worker and nothing is
    // followed.
    m_following = outcome == FollowChannel::Outcome::Ready && m_worker;
    if (outcome == FollowChannel::Outcome::Ready) {
        if (!m_trouble.isEmpty()) {
            m_trouble.clear();
            emit troubleChanged(QString());
        }
        return;
    }
    // The first text stays through repeated failures until a Ready outcome clears it.
    if (!m_trouble.isEmpty())
        return; // said once
    const QString where = m_connection.store() ? m_connection.store()->displayName() : QString();
    switch (outcome) {
    case FollowChannel::Outcome::LoginRefused:
        m_trouble = u"Изменения других рабочих мест сейчас не видны: сервер %1 не принял вход (%2). "
                    u"Они снова станут видны после нового входа в программу."_s.arg(where, message);
        break;
    case FollowChannel::Outcome::ServerFull:
        m_trouble = u"Изменения других рабочих мест сейчас не видны. %1. Программа пробует снова."_s.arg(message);
        break;
    default:
        m_trouble = u"Изменения других рабочих мест сейчас не видны: нет связи с базой данных %1 (%2). "
                    u"Программа пробует снова."_s.arg(where, message);
        break;
    }
    emit troubleChanged(m_trouble);
}

} // namespace db
