#include "db/store_follower.h"

#include "db/connection.h"
#include "db/dataset.h"
#include "db/errors.h"

#include <algorithm>

namespace db {

StoreFollower::StoreFollower(Connection &connection) : m_connection(connection)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &StoreFollower::apply);
}

StoreFollower::~StoreFollower() = default;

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
            m_tables.insert(table, {}); // any row
        } else if (it == m_tables.cend()) {
            m_tables.insert(table, QSet<qint64>(c.keys.begin(), c.keys.end()));
        } else if (!it->isEmpty()) {
            for (qint64 k : c.keys)
                m_tables[table].insert(k);
        }
    }
    if (m_timer.isActive())
        return;
    int delay = kGatherMs;
    if (m_lastRound.isValid())
        delay = std::max<qint64>(delay, kRoundSpacingMs - m_lastRound.elapsed());
    schedule(delay);
}

void StoreFollower::catchUp(Dataset *dataset)
{
    if (std::find(m_waiting.begin(), m_waiting.end(), dataset) == m_waiting.end())
        m_waiting.push_back(dataset);
    schedule(0);
}

void StoreFollower::forget(Dataset *dataset)
{
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), dataset), m_waiting.end());
}

void StoreFollower::schedule(int delayMs)
{
    m_timer.start(delayMs);
}

void StoreFollower::apply()
{
    const QHash<QString, QSet<qint64>> tables = std::exchange(m_tables, {});
    const bool everything = std::exchange(m_everything, false);
    const std::vector<Dataset *> waiting = std::exchange(m_waiting, {});
    // What a dataset reads again: all its rows, some (keys), or nothing.
    enum class Reading { Nothing, Some, All };
    auto concerned = [&](Dataset *d, QList<qint64> *keys) {
        if (everything || std::find(waiting.begin(), waiting.end(), d) != waiting.end())
            return Reading::All;
        Reading reading = Reading::Nothing;
        for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
            if (!d->readsTable(it.key()))
                continue;
            if (it->isEmpty() || reading != Reading::Nothing)
                return Reading::All; // any row, or rows of two tables
            *keys = QList<qint64>(it->begin(), it->end());
            reading = Reading::Some;
        }
        return reading;
    };

    // Reading may take long enough for more notices to arrive; they make a
    // round of their own.
    std::vector<Dataset *> changed;
    const std::vector<Dataset *> datasets = m_connection.datasets();
    for (Dataset *d : datasets) {
        QList<qint64> keys;
        const Reading reading = d->isActive() && d->followsStore() ? concerned(d, &keys) : Reading::Nothing;
        if (reading == Reading::Nothing)
            continue;
        try {
            const bool wasBrowsing = d->state() == DatasetState::Browse;
            std::sort(keys.begin(), keys.end());
            if (reading == Reading::All ? d->rereadFromStore() : d->rereadRowsFromStore(keys))
                changed.push_back(d);
            if (wasBrowsing)
                ++m_rereads;
        } catch (const DbError &e) {
            // The store could not be read (a server gone away): the rows
            // stay as they were; the next notice tries again, everything.
            m_lastFailure = e.message();
            m_everything = true;
        }
    }
    // Names looked up in a changed dataset.
    if (!changed.empty()) {
        for (Dataset *d : m_connection.datasets()) {
            if (!d->isActive())
                continue;
            const bool looksUp = std::any_of(d->fields().begin(), d->fields().end(), [&](const auto &f) {
                return f->isLookup()
                    && std::find(changed.begin(), changed.end(), f->lookupDataset()) != changed.end();
            });
            if (looksUp)
                d->lookupRowsChanged();
        }
    }
    ++m_rounds;
    m_lastRound.restart();
    emit applied();
}

} // namespace db
