#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// The faults of a soak, drawn from its seed: when, and of which kind.
namespace soak {

struct Fault {
    qint64 atMs = 0;  // after the start
    QString kind;
    int desk = 0;     // the desk it aims at, where one is aimed at
    int lastsMs = 0;  // how long it holds, where it holds
};

// The kinds each store knows.
QStringList faultKinds(bool server, bool diskFullPossible);

// Faults spread over the busy part of a run of seconds (none in its first
// seconds or its last fifth), one every few seconds.
QList<Fault> planFaults(quint64 seed, int seconds, int desks, const QStringList &kinds);

} // namespace soak
