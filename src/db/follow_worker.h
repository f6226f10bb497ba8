#pragma once

#include "db/follow_read.h"
#include "db/store.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace db {

// The following thread of one store: it keeps the store's follow channel
// connected, waits on it for others' commits and reads what the window's
// thread asks for, then hands each result over. A connection that cannot
// be made, is lost, or a round that fails is tried again by itself after
// pauses that grow from a twentieth of a second to a second (three seconds
// once the trouble lasts long); the session's new login ends a pause at
// once. Every handler is called on the following thread.
class FollowWorker {
public:
    struct Handlers {
        // Tables others changed.
        std::function<void(const QList<StoreChange> &)> changed;
        // The rows one read of a round gave.
        std::function<void(std::shared_ptr<FollowRows>)> read;
        // A round ended; failure says why it stopped early (empty: it did not).
        std::function<void(quint64 round, const QString &failure)> roundDone;
        // How the last try to connect went.
        std::function<void(FollowChannel::Outcome outcome, const QString &message)> state;
        // The store was looked at for a while and nothing was new, nor was
        // any read asked for (optional).
        std::function<void()> quiet;
    };

    FollowWorker(std::unique_ptr<FollowChannel> channel, Handlers handlers);
    // Interrupts what the thread does and waits for it to end.
    ~FollowWorker();
    FollowWorker(const FollowWorker &) = delete;
    FollowWorker &operator=(const FollowWorker &) = delete;

    // Reads these for a round (from the window's thread).
    void submit(quint64 round, std::vector<FollowRead> reads);

    // The pause after the given number of failures in a row, the trouble
    // having lasted troubleMs.
    static int pauseAfter(int failures, qint64 troubleMs);
    static constexpr int kWaitMs = 1000;

private:
    struct Round {
        quint64 id;
        std::vector<FollowRead> reads;
    };
    void run();
    bool takeRound(Round *round);
    bool roundsWaiting();
    void failRounds(const QString &why);

    std::unique_ptr<FollowChannel> m_channel;
    Handlers m_handlers;
    std::mutex m_mutex;
    std::deque<Round> m_rounds;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace db
