// The five searches run through their windows' handlers, against the same
// query texts with the same parameters through the raw sqlite3 C API (with
// the program's case-folding LIKE registered, so both find the same rows).
#include "bench.h"

#include "app/startup.h"
#include "data/datamodule.h"
#include "db/connection.h"
#include "db/sqlite/unicode_like.h"
#include "search/average_grade_search.h"
#include "search/practice_place_search.h"
#include "search/practice_result_search.h"
#include "search/search_support.h"
#include "search/specialty_average.h"
#include "search/surname_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Times one whole pass of prepare, bind, read and finalize; opening the connection is left out.
// The row count comes back through rows, overwritten on each call, so after repeated runs it holds
// the last one's count.
double rawQuery(sqlite3 *db, const QString &sql, const QVariant &param, int *rows)
{
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    // The UTF-8 bytes are a temporary that dies with the statement, so SQLITE_TRANSIENT is needed
    // to make SQLite take its own copy. Anything but a string is bound as a double.
    if (param.typeId() == QMetaType::QString)
        sqlite3_bind_text(stmt, 1, param.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
    else
        sqlite3_bind_double(stmt, 1, param.toDouble());
    *rows = readAllColumns(stmt);
    sqlite3_finalize(stmt);
    return secondsSince(start);
}

// Best of a few runs of each side, so one hiccup does not decide.
double best(const std::function<double()> &run)
{
    // This first run counts too: with the four in the loop, the minimum is over five.
    double t = run();
    for (int i = 0; i < 4; ++i)
        t = std::min(t, run());
    return t;
}

} // namespace

// The raw side comes in as a function, so the same code measures a file store and a server. The
// parameter rawQuery hides the function of that name above.
void runSearches(const QString &locator, const std::string &prefix, const RawQuery &rawQuery)
{
    int failures = 0;
    // Must come first: the windows and DataModule1 used below are reached through global pointers.
    createProgramObjects(locator);

    struct Search {
        const char *name;
        std::function<void()> handler;
        db::Dataset *query;
        QString sql;
        QVariant param;
    };
    // Inputs are filled in once, outside the timing, so a measured run is the button's handler
    // alone.
    Form12->Edit1->setText(u"Ив"_s);
    Form13->Edit1->setText(u"4.5"_s);
    Form14->Edit1->setText(u"4"_s);
    Form15->DBLookupComboBox1->setKeyValue(1);
    Form16->DBLookupComboBox1->setKeyValue(DataModule1->ADOTablespec.fieldByName(u"Код"_s)->value());
    // Each parameter must equal what the handler makes of its input, or the row counts differ:
    // "Ив" typed becomes "Ив%" here. Numbers are written as doubles, key 1 as 1.0, because the raw
    // side picks its binding by type.
    const std::vector<Search> searches = {
        {"surname", [] { Form12->Button1Click(); }, &DataModule1->ADOQuery1, search::kSurnameSql, u"Ив%"_s},
        {"average_grade", [] { Form13->Button1Click(); }, &DataModule1->ADOQuery1, search::kAverageGradeSql, 4.5},
        {"practice_result", [] { Form14->Button1Click(); }, &DataModule1->ADOQuery2, search::kPracticeResultSql, 4.0},
        {"practice_place", [] { Form15->Button1Click(); }, &DataModule1->ADOQuery2, search::kPracticePlaceSql, 1.0},
        {"specialty_average", [] { Form16->Button1Click(); }, &DataModule1->ADOQuery3, search::kSpecialtyAverageSql,
         Form16->DBLookupComboBox1->keyValue().toDouble()},
    };
    double worst = 0;
    for (const Search &s : searches) {
        int rawRows = 0;
        const double rawTime = best([&] { return rawQuery(s.sql, s.param, &rawRows); });
        const double handlerTime = best([&] {
            const auto start = std::chrono::steady_clock::now();
            s.handler();
            return secondsSince(start);
        });
        // Checked before the next search runs, since searches share query objects: the first two
        // both fill ADOQuery1.
        if (s.query->recordCount() != rawRows)
            ++failures;
        // Handler 3 ms against raw 2 ms gives 1.5; the largest ratio of the searches becomes the
        // summary figure.
        const double ratio = handlerTime / rawTime;
        worst = std::max(worst, ratio);
        report((prefix + "search_" + s.name + "_rows").c_str(), rawRows);
        report((prefix + "search_" + s.name + "_ms").c_str(), handlerTime * 1e3);
        report((prefix + "search_" + s.name + "_raw_ms").c_str(), rawTime * 1e3);
        report((prefix + "search_" + s.name + "_ratio").c_str(), ratio);
    }
    report((prefix + "search_ratio").c_str(), worst);
    report((prefix + "search_row_count_mismatches").c_str(), failures);
    destroyProgramObjects();
}

void benchSearches(const QString &storePath)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(storePath.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Registered before any search text is prepared on this connection, so that LIKE folds case
    // here as well.
    db::sqlite::registerUnicodeLike(raw);
    runSearches(storePath, "", [raw](const QString &sql, const QVariant &param, int *rows) {
        return rawQuery(raw, sql, param, rows);
    });
    sqlite3_close(raw);
}
