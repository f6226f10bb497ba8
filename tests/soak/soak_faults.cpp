/*
 * Turns a seed into a repeatable timetable of faults, chosen from the kinds that suit the store.
 */
#include "soak_faults.h"

using namespace Qt::StringLiterals;

namespace soak {

QStringList faultKinds(bool server, bool diskFullPossible)
{
    if (server)
        return {u"relay_hold"_s,     u"cut_before_commit"_s, u"cut_after_commit"_s,
                u"restart_fast"_s,   u"restart_immediate"_s, u"terminate_backend"_s};
    QStringList kinds{u"kill"_s, u"restore"_s};
    if (diskFullPossible)
        kinds << u"disk_full"_s;
    return kinds;
}

QList<Fault> planFaults(quint64 seed, int seconds, int desks, const QStringList &kinds)
{
    QRandomGenerator rng(quint32(seed * 2654435761u + 17));
    QList<Fault> faults;
    // A 60-second run keeps its faults between 3 s and 48 s, a 5-second run between 0.5 s and 4 s.
    const qint64 firstMs = qMin<qint64>(3000, seconds * 100);
    const qint64 lastMs = qint64(seconds) * 800;
    qint64 at = firstMs;
    int round = 0;
    while (true) {
        at += 1500 + rng.bounded(3000);
        if (at >= lastMs)
            break;
        Fault f;
        f.atMs = at;
        // Each kind once first (from a place the seed chooses), then any.
        const int drawn = int(rng.bounded(kinds.size()));
        // With seed 1 and three kinds the first rounds take places 1, 2 and 0. The kinds list must
        // not be empty, because an entry is indexed here.
        f.kind = round < kinds.size() ? kinds[int((quint64(round) + seed) % quint64(kinds.size()))] : kinds[drawn];
        f.desk = int(rng.bounded(desks));
        f.lastsMs = int(800 + rng.bounded(3000));
        faults << f;
        ++round;
    }
    return faults;
}

} // namespace soak
