#pragma once

#include "import/import_into.h"
#include "import/import_plan.h"

#include <QString>

// Bringing an office's Access database over from the first-start dialog:
// the file chosen in the desktop's file dialog, the import into a new store
// in the folder, run off the window's thread with a bar per table, then the
// report in a window. The same import as "vypusknik-store import".
namespace launcher {

// What an import reads and how it makes its new store: the program's tables
// and store::createEmpty() unless a test says otherwise.
struct AccessImportSetup {
    accessdb::Plan plan;
    accessdb::StoreMaker makeStore;
};
AccessImportSetup programImportSetup();

enum class MoveResult {
    Moved,    // the store is there and the report was shown
    Back,     // no file chosen, the import stopped by the user or its report
              // closed by its frame: nothing made (or it was taken away again)
    Failed    // the import failed (said in a box): nothing made
};

// Asks for the Access file and imports it into target (a new BD.sqlite in
// folder). A failure, a stop or going back from the report leaves the folder
// as it was.
MoveResult moveFromAccess(const QString &folder, const QString &target, const AccessImportSetup &setup);

// Asks for the Access file, makes the program's tables in the empty
// database on a server (connection) and imports the file there. A failure
// takes the tables away again, so the database is as it was.
MoveResult moveFromAccessToServer(const QString &connection, const AccessImportSetup &setup);

// Runs the import of source into target off the calling (window) thread
// while the progress window is shown; returns the report, or throws
// accessdb::ImportFailure. stopped is set when the user stopped it
// ("Прервать" is looked at before every row).
accessdb::ImportReport runImport(const QString &source, const QString &target, const AccessImportSetup &setup,
                                 bool &stopped);

} // namespace launcher
