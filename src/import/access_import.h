#pragma once

#include "import/access_file.h"
#include "import/import_plan.h"
#include "import/import_report.h"
#include "import/import_rows.h"

#include <functional>
#include <stdexcept>

// Bringing the tables of an Access file over into a new store: the tables
// and columns of a plan found by their exact names, every row converted and
// checked, all of it in one unit of work.
namespace accessdb {

// Told how far the import has come: the table, its rows done and the rows
// it declares.
using Progress = std::function<void(const QString &table, qint64 done, qint64 total)>;

// Asked before every row, and before the import is made permanent, whether
// the user wants it stopped: true stops it (undone like any failure).
using StopRequest = std::function<bool()>;

// Thrown when an import stops because it was asked to.
class ImportStopped : public std::runtime_error {
public:
    ImportStopped() : std::runtime_error("Перенос прерван") {}
};

// Throws ImportStopped when stop asks for it.
void stopIfAsked(const StopRequest &stop);

class Import {
public:
    // Matches the file's tables and columns with the plan's. A table the
    // file lacks, or one whose columns are missing or of another type, is
    // left out (the report says why); a table or column the plan does not
    // name is listed as extra. Throws AccessError when the file holds none
    // of the plan's tables with the columns it needs (a table of the name
    // alone does not count): then it is not the database the plan describes.
    Import(const File &file, const Plan &plan);

    // After the constructor: what will be read and what is left out; after
    // run(): the rows too.
    const ImportReport &report() const { return m_report; }
    ImportReport &report() { return m_report; }

    // Reads every table that is not left out and hands its rows to the
    // sink, in one unit of work: on any failure other than a refused row
    // the sink is rolled back and the error is thrown again. When stop asks
    // for it, the sink is rolled back and ImportStopped thrown.
    void run(RowSink &sink, const Progress &progress = {}, const StopRequest &stop = {});

private:
    const File &m_file;
    const Plan &m_plan;
    ImportReport m_report;
};

} // namespace accessdb
