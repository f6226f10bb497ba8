#pragma once

#include "db/store.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <vector>

namespace db {

class Connection;
class Dataset;

// Applies what a store tells of changes made by others to the datasets of
// one connection, from the event loop. Notices that come close together are
// gathered and applied in one round: each dataset that follows the store and
// reads a changed table reads its rows again once per round (only the rows
// whose keys the store told, where it told them), and rounds are spaced, so
// a burst of a thousand commits elsewhere costs a few re-reads. Within a
// round the event loop comes round between datasets. A dataset in edit or
// insert catches up once its record is posted or cancelled.
class StoreFollower : public QObject {
    Q_OBJECT
public:
    // How long the first notice after a quiet spell waits for more.
    static constexpr int kGatherMs = 20;
    // The least time between two rounds.
    static constexpr int kRoundSpacingMs = 200;
    // How long a round reads before the event loop comes round again (a
    // large table is read in pieces; see Dataset::rereadFromStoreInPieces).
    static constexpr int kSliceMs = 20;

    explicit StoreFollower(Connection &connection);
    ~StoreFollower() override;

    // From the store: tables others changed.
    void storeChanged(const QList<StoreChange> &changes);
    // A dataset left edit or insert while changes waited for it.
    void catchUp(Dataset *dataset);
    // A dataset that is going away.
    void forget(Dataset *dataset);

    // Rows read again so far, and rounds applied (for tests and the benchmark).
    int rereads() const { return m_rereads; }
    int rounds() const { return m_rounds; }
    // The text of the last re-read that failed; empty when none did. A
    // failed round is tried again with the next notice.
    const QString &lastFailure() const { return m_lastFailure; }

signals:
    // A round was applied.
    void applied();

private:
    // A dataset to read again in the round under way: all its rows, or
    // those of some keys.
    struct Work {
        Dataset *dataset;
        bool all;
        QList<qint64> keys;
    };

    void schedule(int delayMs);
    void apply();
    void startRound();
    void continueRound();
    void finishRound();

    Connection &m_connection;
    QTimer m_timer;
    // Tables told of, folded to lower case: with the keys of the rows
    // changed, or (empty) any row.
    QHash<QString, QSet<qint64>> m_tables;
    bool m_everything = false;
    std::vector<Dataset *> m_waiting;
    bool m_inRound = false;
    bool m_roundFailed = false;
    std::vector<Work> m_work;
    std::vector<Dataset *> m_changed;
    QElapsedTimer m_lastRound;
    int m_rereads = 0;
    int m_rounds = 0;
    QString m_lastFailure;
};

} // namespace db
