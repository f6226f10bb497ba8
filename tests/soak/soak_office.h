#pragma once

#include <QString>
#include <QStringList>

// The office of a soak: makes the store (a file, or a database on a
// throwaway cluster of its own), starts the desks as processes of this
// program, brings faults on them from the seed, makes everything quiet at
// the end, runs the checker and prints the figures.
namespace soak {

struct OfficeOptions {
    bool server = false;
    int desks = 3;
    int seconds = 60;
    quint64 seed = 1;
    QStringList faults; // the kinds of fault to bring; empty: every kind the store knows
    QString keep;     // a folder to keep the run's files in (histories, logs)
    QString program;  // this program, started again as each desk
};

// Returns the exit code: 0 when nothing was found.
int runOffice(const OfficeOptions &options);

} // namespace soak
