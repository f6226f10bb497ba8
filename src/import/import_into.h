#pragma once

#include "import/access_import.h"
#include "import/import_plan.h"
#include "import/import_report.h"

#include <QString>

#include <functional>
#include <stdexcept>

// The whole import of an Access file into a store, as the store tool and the
// desktop's launcher run it: the file read first, the target made when it is
// a new file, checked to hold no rows, filled in one unit of work, and a new
// file removed again when anything fails.
namespace accessdb {

// Makes a new store with the program's schema at a path. The caller gives
// it, so that the import needs no store making of its own.
using StoreMaker = std::function<void(const QString &path)>;

// Any failure of importInto(): the message says what and where.
class ImportFailure : public std::runtime_error {
public:
    explicit ImportFailure(const QString &message, bool stopped = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_stopped(stopped) {}
    const QString &message() const noexcept { return m_message; }
    // The import stopped because it was asked to, not because of a fault.
    bool stopped() const noexcept { return m_stopped; }

private:
    QString m_message;
    bool m_stopped;
};

// Brings the tables of plan from the Access file at source over into target:
// a file path that is not taken yet (made with makeNew first) or a store
// that holds the plan's tables without rows (a file or a server). progress
// is told of each table and its rows as they go, on the thread that calls
// this; stop is asked between its steps and before every row. Returns the
// report (its target is target as given). Throws ImportFailure (stopped()
// when stop asked for it); then the target holds no imported row and a file
// made for the import is gone.
ImportReport importInto(const QString &source, const QString &target, const Plan &plan, const StoreMaker &makeNew,
                        const Progress &progress = {}, const StopRequest &stop = {});

// Removes a store file an import made, with SQLite's companion files.
void removeNewStoreFile(const QString &path);

} // namespace accessdb
