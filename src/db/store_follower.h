#pragma once

#include "db/follow_read.h"
#include "db/store.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace db {

class Connection;
class Dataset;
class FollowWorker;

// Applies what others change in a store to the datasets of one connection.
// Waiting for their commits and reading the rows again happen on a thread
// of its own, on a connection of its own (FollowWorker): the window's
// thread only plans a round and puts each finished result in place, in one
// step, between two events. Notices that come close together are gathered
// into one round; each dataset that follows the store and reads a changed
// table is read again once per round (only the rows whose keys the store
// told, where it told them), and rounds are spaced, so a burst of a
// thousand commits elsewhere costs a few re-reads.
//
// Rows read for a dataset that cannot take them now wait: a record in edit
// or insert, a detail's record in edit or insert, an operation that holds
// the rows (Dataset::RowsHold), or the program's own statement waiting
// for the server. They are put in place as soon as that ends; when the rows
// were changed here meanwhile, the dataset is read again instead.
class StoreFollower : public QObject {
    Q_OBJECT
public:
    // How long the first notice after a quiet spell waits for more.
    static constexpr int kGatherMs = 20;
    // The least time between two rounds.
    static constexpr int kRoundSpacingMs = 200;

    explicit StoreFollower(Connection &connection);
    ~StoreFollower() override;

    // The store opened: follows it through this channel (a thread starts).
    void start(std::unique_ptr<FollowChannel> channel);
    // The store is about to close: the thread ends, what it read is dropped.
    void stop();
    bool isStarted() const { return m_worker != nullptr; }
    // The following thread's connection is made: commits of others are seen
    // from now on (and those since the store opened were told).
    bool isFollowing() const { return m_following; }

    // Tables others changed (from the following thread, or a test).
    void storeChanged(const QList<StoreChange> &changes);
    // Rows that waited for a dataset may be put in place now (it left edit
    // or insert, a hold ended).
    void catchUp(Dataset *dataset);
    // A dataset that is going away.
    void forget(Dataset *dataset);
    // A dataset of this desk stored a change to these tables: the other
    // datasets that follow the store and read one of them are read again
    // in the next round (the desk's own commits are not told as others'
    // are; the writer holds what it wrote).
    void writtenHere(const Dataset *writer, const QStringList &tables);

    // Rows read again so far, and rounds applied (for tests and the benchmark).
    int rereads() const { return m_rereads; }
    int rounds() const { return m_rounds; }
    // The text of the last round that failed; empty when none did. A
    // failed round is tried again by itself.
    const QString &lastFailure() const { return m_lastFailure; }
    // Why others' changes are not followed now (the store cannot be
    // reached); empty while they are.
    const QString &trouble() const { return m_trouble; }
    // How often the following thread tried to connect (and found out how
    // it went), since the start.
    int connectTries() const { return m_connectTries; }
    // How often the following thread looked at the store for a while and
    // found nothing new (for tests: what it was told before has been
    // handed over by then).
    int quietLooks() const { return m_quietLooks; }
    // No round is under way or planned.
    bool isIdle() const { return !m_inRound && !m_timer.isActive() && !m_busyRetry.isActive(); }
    // Results that wait for their datasets.
    int waitingResults() const;
    // The most processor time the window's thread spent putting one result
    // in place since the last reset, in milliseconds (for the benchmark).
    double longestSwapMs() const { return m_longestSwapMs; }
    void resetLongestSwap() { m_longestSwapMs = 0; }

signals:
    // A round was applied.
    void applied();
    // Following stopped (text says why, once), or went on again (empty text).
    void troubleChanged(const QString &text);

private:
    void schedule(int delayMs);
    void startRound();
    void rowsArrived(const std::shared_ptr<FollowRows> &rows);
    void roundRead(quint64 round, const QString &failure);
    void stateArrived(FollowChannel::Outcome outcome, const QString &message);
    bool canSwap(const Dataset *dataset) const;
    // Puts rows in place; false when they may be older than the rows held.
    bool swap(Dataset *dataset, FollowRows &rows);
    void takeWaiting();
    void tellLookups();

    Connection &m_connection;
    std::unique_ptr<FollowWorker> m_worker;
    QTimer m_timer;
    QTimer m_busyRetry; // results wait for the program's own statement
    // Tables told of, folded to lower case: with the keys of the rows
    // changed, or (empty) any row.
    QHash<QString, QSet<qint64>> m_tables;
    bool m_everything = false;
    std::vector<Dataset *> m_readAll; // to read whole in the next round
    bool m_inRound = false;
    quint64 m_round = 0;
    quint64 m_lastId = 0;
    std::unordered_map<quint64, Dataset *> m_outstanding; // reads asked for, by id
    std::map<Dataset *, std::vector<std::shared_ptr<FollowRows>>> m_waiting;
    std::vector<Dataset *> m_changed;
    QElapsedTimer m_lastRound;
    int m_rereads = 0;
    int m_rounds = 0;
    QString m_lastFailure;
    QString m_trouble;
    double m_longestSwapMs = 0;
    bool m_following = false;
    int m_connectTries = 0;
    int m_quietLooks = 0;
};

} // namespace db
