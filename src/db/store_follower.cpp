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

StoreFollower::~StoreFollower()
{
    // A read in pieces left off would show older rows if taken up later.
    for (const Work &w : m_work)
        w.dataset->dropReadInPieces();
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
            m_tables.insert(table, {}); // any row
        } else if (it == m_tables.cend()) {
            m_tables.insert(table, QSet<qint64>(c.keys.begin(), c.keys.end()));
        } else if (!it->isEmpty()) {
            for (qint64 k : c.keys)
                m_tables[table].insert(k);
        }
    }
    if (m_timer.isActive() || m_inRound)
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
    if (!m_inRound)
        schedule(0);
}

void StoreFollower::forget(Dataset *dataset)
{
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), dataset), m_waiting.end());
    m_changed.erase(std::remove(m_changed.begin(), m_changed.end(), dataset), m_changed.end());
    m_work.erase(std::remove_if(m_work.begin(), m_work.end(), [dataset](const Work &w) { return w.dataset == dataset; }),
                 m_work.end());
}

void StoreFollower::schedule(int delayMs)
{
    m_timer.start(delayMs);
}

void StoreFollower::apply()
{
    // A statement of the program's own waits for its answer, the event loop
    // running meanwhile (on a slow line, any statement): the round waits for
    // it, rather than fail for a store that cannot take another statement yet.
    if (m_connection.store() && m_connection.store()->isBusy()) {
        m_timer.start(kGatherMs);
        return;
    }
    if (!m_inRound)
        startRound();
    continueRound();
}

void StoreFollower::startRound()
{
    const QHash<QString, QSet<qint64>> tables = std::exchange(m_tables, {});
    const bool everything = std::exchange(m_everything, false);
    const std::vector<Dataset *> waiting = std::exchange(m_waiting, {});
    m_inRound = true;
    m_roundFailed = false;
    m_work.clear();
    m_changed.clear();
    for (Dataset *d : m_connection.datasets()) {
        if (!d->isActive() || !d->followsStore())
            continue;
        // All its rows, the rows of some keys, or nothing.
        Work w{d, everything || std::find(waiting.begin(), waiting.end(), d) != waiting.end(), {}};
        bool concerned = w.all;
        for (auto it = tables.cbegin(); it != tables.cend() && !w.all; ++it) {
            if (!d->readsTable(it.key()))
                continue;
            // Any row, or rows of two tables: all.
            w.all = it->isEmpty() || concerned;
            w.keys = QList<qint64>(it->begin(), it->end());
            concerned = true;
        }
        if (!concerned)
            continue;
        std::sort(w.keys.begin(), w.keys.end());
        d->dropReadInPieces(); // a round reads from the first row
        m_work.push_back(std::move(w));
    }
}

void StoreFollower::continueRound()
{
    // Datasets are read one after another, a large table in pieces, the
    // event loop coming round once a slice of time is used, so the window
    // stays responsive while several large tables are read.
    const QDeadlineTimer slice(kSliceMs, Qt::PreciseTimer);
    while (!m_work.empty()) {
        const Work w = m_work.front();
        Dataset *d = w.dataset;
        try {
            const bool wasBrowsing = d->state() == DatasetState::Browse;
            const std::optional<bool> changed =
                w.all ? d->rereadFromStoreInPieces(slice) : std::optional<bool>(d->rereadRowsFromStore(w.keys));
            if (!changed) {
                m_timer.start(0); // rows remain: after the event loop
                return;
            }
            if (*changed)
                m_changed.push_back(d);
            if (wasBrowsing)
                ++m_rereads;
        } catch (const DbError &e) {
            // The store could not be read (a server gone away): the rows
            // stay as they were; the next notice tries again, everything.
            m_lastFailure = e.message();
            m_everything = true;
            m_roundFailed = true;
            // The server went away (or the user gave up waiting for it): each
            // read left would try to connect again, the window taking no
            // input meanwhile. They are left to the next round, which reads
            // everything.
            if (m_connection.store() && m_connection.store()->connectionLost()) {
                for (const Work &left : m_work)
                    left.dataset->dropReadInPieces();
                m_work.clear();
                break;
            }
        }
        // (Unless it went meanwhile: a dataset forgotten.)
        if (!m_work.empty() && m_work.front().dataset == d)
            m_work.erase(m_work.begin());
        if (!m_work.empty() && slice.hasExpired()) {
            m_timer.start(0);
            return;
        }
    }
    finishRound();
}

void StoreFollower::finishRound()
{
    // Names looked up in a changed dataset.
    if (!m_changed.empty()) {
        for (Dataset *d : m_connection.datasets()) {
            if (!d->isActive())
                continue;
            const bool looksUp = std::any_of(d->fields().begin(), d->fields().end(), [&](const auto &f) {
                return f->isLookup()
                    && std::find(m_changed.begin(), m_changed.end(), f->lookupDataset()) != m_changed.end();
            });
            if (looksUp)
                d->lookupRowsChanged();
        }
    }
    m_changed.clear();
    m_inRound = false;
    ++m_rounds;
    m_lastRound.restart();
    // What arrived meanwhile makes the next round (after a failure, the
    // next notice does).
    if (!m_roundFailed && (m_everything || !m_tables.isEmpty() || !m_waiting.empty()))
        schedule(m_waiting.empty() ? kRoundSpacingMs : 0);
    emit applied();
}

} // namespace db
