/*
 * Keeps a store's follow channel connected from one background thread, which reads submitted
 * rounds and otherwise waits for others' changes. submit() queues a round under m_mutex and wakes
 * the channel; run() takes rounds one at a time and calls the handlers with the mutex released.
 * Queued rounds go before waiting, and a lost connection or a failed read sends the loop back to
 * connecting.
 */
#include "db/follow_worker.h"

#include "db/errors.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace db {

FollowWorker::FollowWorker(std::unique_ptr<FollowChannel> channel, Handlers handlers)
    : m_channel(std::move(channel)), m_handlers(std::move(handlers))
{
    // Started in the body, once the members that run() uses have been initialised.
    m_thread = std::thread([this] { run(); });
}

FollowWorker::~FollowWorker()
{
    // Set before interrupt(), so that the thread finds it at its next check once it is let out of
    // a channel call. The join keeps the members alive until run() has returned.
    m_stop.store(true);
    m_channel->interrupt();
    m_thread.join();
}

void FollowWorker::submit(quint64 round, std::vector<FollowRead> reads)
{
    {
        const std::lock_guard lock(m_mutex);
        m_rounds.push_back(Round{round, std::move(reads)});
    }
    m_channel->wake();
}

int FollowWorker::pauseAfter(int failures, qint64 troubleMs)
{
    if (failures <= 0)
        return 0;
    if (troubleMs > 20000)
        return 3000;
    // Doubles from 50 ms: 1, 2 and 5 failures give 50, 100 and 800; 6 give 1600, cut to 1000. The
    // inner limit keeps the shift small however many failures there are.
    return std::min(1000, 50 << std::min(failures - 1, 5));
}

bool FollowWorker::takeRound(Round *round)
{
    const std::lock_guard lock(m_mutex);
    if (m_rounds.empty())
        return false;
    *round = std::move(m_rounds.front());
    m_rounds.pop_front();
    return true;
}

bool FollowWorker::roundsWaiting()
{
    const std::lock_guard lock(m_mutex);
    return !m_rounds.empty();
}

void FollowWorker::failRounds(const QString &why)
{
    Round round;
    while (takeRound(&round))
        m_handlers.roundDone(round.id, why);
}

void FollowWorker::run()
{
    bool connected = false;
    bool missed = false; // something may have been missed: read everything once connected
    int failures = 0;
    QElapsedTimer trouble;
    const StatementMaker prepare = [this](const QString &sql) { return m_channel->prepare(sql); };
    // Called after a completed round or an uneventful wait, not after a mere connect: a connection
    // that opens but fails its reads keeps lengthening the pauses.
    auto recovered = [&] {
        failures = 0;
        trouble.invalidate();
    };
    auto pause = [&](const QString &why) {
        ++failures;
        if (!trouble.isValid())
            trouble.start();
        // Rounds queued behind the failure end with the same reason instead of staying unanswered
        // through the pause.
        failRounds(why);
        QList<StoreChange> none;
        m_channel->waitForChanges(pauseAfter(failures, trouble.elapsed()), &none);
    };
    while (!m_stop.load()) {
        if (!connected) {
            QString message;
            QList<StoreChange> changes;
            const FollowChannel::Outcome outcome = m_channel->connect(&message, &changes);
            if (m_stop.load())
                break;
            m_handlers.state(outcome, message);
            if (outcome != FollowChannel::Outcome::Ready) {
                pause(message);
                continue;
            }
            connected = true;
            if (missed)
                changes.append(StoreChange{});
            missed = false;
            if (!changes.isEmpty())
                m_handlers.changed(changes);
        }
        Round round;
        if (takeRound(&round)) {
            QString failure;
            for (const FollowRead &read : round.reads) {
                if (m_stop.load())
                    break;
                try {
                    m_handlers.read(std::make_shared<FollowRows>(readFollowRows(read, prepare, m_channel->readsInPieces())));
                } catch (const DbError &e) {
                    failure = e.message();
                    break;
                }
            }
            m_handlers.roundDone(round.id, failure);
            if (!failure.isEmpty() && !m_stop.load()) {
                // Tried again from a new connection, everything, after a pause.
                m_channel->disconnect();
                connected = false;
                missed = true;
                pause(failure);
            } else if (failure.isEmpty()) {
                recovered();
            }
            continue;
        }
        QList<StoreChange> changes;
        if (!m_channel->waitForChanges(kWaitMs, &changes)) {
            connected = false;
            missed = true; // notices sent meanwhile went to no one
        } else if (changes.isEmpty()) {
            recovered();
            // A round may have been submitted during the wait; the thread is then not idle, and
            // the next pass takes it.
            if (m_handlers.quiet && !roundsWaiting())
                m_handlers.quiet();
        }
        if (!changes.isEmpty())
            m_handlers.changed(changes);
    }
}

} // namespace db
