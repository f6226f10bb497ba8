#pragma once

#include <QString>

// One desk of a soak: the program's data module and windows (headless) on
// the office's store, doing an office's day of random actions from its
// seed until a given time, writing every action and what the program told
// it into its history; then, once the office is quiet, it reads everything
// again and writes the rows it shows for the checker.
namespace soak {

struct DeskOptions {
    int desk = 0;
    int instance = 0;     // how many times this desk was started before
    QString store;        // the file's path or the connection string
    QString history;
    QString quietFile;    // made by the office once faults are over
    QString rowsFile;     // where the final rows go
    quint64 seed = 0;
    qint64 untilUs = 0;   // actions stop then (wall clock, µs)
};

// Exit codes of a desk.
constexpr int kDeskDone = 0;
constexpr int kDeskRestart = 3;   // the program asked to be started again
constexpr int kDeskBroken = 4;    // the desk could not do its part

// Runs a desk inside the program's application object.
int runDesk(const DeskOptions &options);

} // namespace soak
