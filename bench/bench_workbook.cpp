// The graduate list workbook, built from the data module and written as
// .xlsx, against libxlsxwriter alone writing the same cells, merges and
// formats. Measured on a store of as many graduates as the main one, spread
// over 200 specialties.
#include "bench.h"

#include "data/datamodule.h"
#include "store_making/store_maker.h"
#include "reports/build_progress.h"
#include "reports/graduate_list.h"
#include "reports/workbook.h"
#include "reports/xlsx_writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSpecialties = 200;
// Every time reported is the smallest of these rounds.
constexpr int kRounds = 5;

// Gives 0 when the store cannot be opened or the query fails. Finalizing a null statement and
// closing a null handle do nothing, so every path may reach both calls.
int graduatesIn(const QString &storePath)
{
    sqlite3 *db = nullptr;
    int count = 0;
    if (sqlite3_open_v2(storePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM \"Выпускник\"", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

// The finished list's content, ready for libxlsxwriter.
struct ListContent {
    std::vector<QByteArray> specialty; // column A, one per data row ("" under a merge)
    std::vector<QByteArray> graduate;  // column B
    std::vector<std::pair<int, int>> runs; // first and last data row (from 0) of each merged run
};

ListContent contentOf(const reports::Workbook &book)
{
    const reports::Sheet &sheet = book.sheet(1);
    ListContent c;
    // Sheet rows count from 1 and the first two are headings, so sheet row 3 becomes data row 0.
    for (int r = 3; r <= sheet.rowCount(); ++r) {
        c.specialty.push_back(sheet.cell(r, 1).toUtf8());
        c.graduate.push_back(sheet.cell(r, 2).toUtf8());
    }
    // Merges in the heading rows are left out. A merge over sheet rows 3 to 7 becomes the run (0,
    // 4), both ends included.
    for (const reports::CellRange &m : sheet.merges())
        if (m.firstRow >= 3)
            c.runs.emplace_back(m.firstRow - 3, m.lastRow - 3);
    // rawWrite walks the runs with a single forward cursor, so they must be in row order.
    std::sort(c.runs.begin(), c.runs.end());
    return c;
}

// libxlsxwriter alone: the same sheet written cell by cell with formats made
// up front, from the finished content.
double rawWrite(const ListContent &c, const QString &path)
{
    // The clock covers making the formats and closing the workbook as well as the cells.
    const auto start = std::chrono::steady_clock::now();
    lxw_workbook_options options{};
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Список выпускников");
    // Makes a new format on each call, owned by the workbook, which frees it on closing.
    const auto fmt = [wb](bool heading, bool wrap, bool framed) {
        lxw_format *f = workbook_add_format(wb);
        if (heading) {
            format_set_bold(f);
            format_set_font_color(f, 0x0000FF);
        }
        if (wrap)
            format_set_text_wrap(f);
        if (framed) {
            format_set_align(f, LXW_ALIGN_CENTER);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            format_set_border(f, LXW_BORDER_THIN);
        }
        return f;
    };
    lxw_format *row1 = fmt(true, false, false), *row2 = fmt(true, true, false), *wrapB = fmt(false, true, false);
    lxw_format *title = fmt(true, false, true), *head = fmt(true, true, true), *dataA = fmt(false, true, true),
               *dataB = fmt(false, true, true);
    // Zeroed first, so hidden is the only option set; it applies to the third column, C.
    lxw_row_col_options hidden{};
    hidden.hidden = LXW_TRUE;
    worksheet_set_column(ws, 0, 0, 50, nullptr);
    worksheet_set_column(ws, 1, 1, 50, wrapB);
    worksheet_set_column_opt(ws, 2, 2, 0, nullptr, &hidden);
    worksheet_set_row(ws, 0, LXW_DEF_ROW_HEIGHT, row1);
    worksheet_set_row(ws, 1, 50, row2);
    worksheet_merge_range(ws, 0, 0, 0, 1, "Список выпускников", title);
    worksheet_write_string(ws, 1, 0, "Специальность", head);
    worksheet_write_string(ws, 1, 1, "Выпускник", head);
    worksheet_write_string(ws, 1, 2, "вывывы", row2);
    size_t nextRun = 0;
    for (size_t i = 0; i < c.graduate.size(); ++i) {
        // libxlsxwriter counts rows from 0 and two heading rows come first, so data row 0 is
        // written to row 2.
        const lxw_row_t row = lxw_row_t(i + 2);
        // At a run's first row the whole run is merged at once: (0, 4) covers rows 2 to 6 of
        // column A, with the first row's specialty as its text.
        if (nextRun < c.runs.size() && c.runs[nextRun].first == int(i)) {
            worksheet_merge_range(ws, row, 0, lxw_row_t(c.runs[nextRun].second + 2), 0, c.specialty[i].constData(),
                                  dataA);
            ++nextRun;
        } else if (!(nextRun > 0 && int(i) <= c.runs[nextRun - 1].second)) {
            // Reached only by rows outside every run. Rows within the last merged run are skipped,
            // or they would write into the merged range; with the run (0, 4) those are data rows 1
            // to 4.
            worksheet_write_string(ws, row, 0, c.specialty[i].constData(), dataA);
        }
        worksheet_write_string(ws, row, 1, c.graduate[i].constData(), dataB);
    }
    // libxlsxwriter assembles and writes the file here, so the time must be taken after it.
    workbook_close(wb);
    return secondsSince(start);
}

} // namespace

void benchGraduateList(const QString &storePath)
{
    const int graduates = graduatesIn(storePath);
    QTemporaryDir dir;
    const QString store = dir.filePath(u"BD-200.sqlite"_s);
    // Same number of graduates as the main store, but over kSpecialties specialties, which decides
    // how many merged runs the list can have.
    store::createGenerated(store, graduates, graduates, kSpecialties);

    int failures = 0;
    // Loaded once, outside the timing. The failure count runs on through all rounds.
    TDataModule1 dm([&failures](const QString &) { ++failures; }, store);

    double best = 1e9, bestBuild = 1e9, bestWrite = 1e9, bestRaw = 1e9;
    ListContent content;
    for (int round = 0; round < kRounds; ++round) {
        const QString listPath = dir.filePath(u"list-%1.xlsx"_s.arg(round));
        const auto start = std::chrono::steady_clock::now();
        double built = 0;
        {
            reports::BusyProgress progress(reports::kGraduateListSheet);
            const reports::Workbook book = reports::makeGraduateList(dm, &progress);
            built = secondsSince(start);
            reports::writeXlsx(book, listPath, &progress);
            // The raw side needs the finished content, so the first round must fill it before
            // rawWrite is called. The copying falls within that round's total, one more reason to
            // take the best of several.
            if (round == 0)
                content = contentOf(book);
        }
        const double total = secondsSince(start);
        best = std::min(best, total);
        bestBuild = std::min(bestBuild, built);
        // Each minimum is kept on its own, so they need not add up. Rounds of 2 s build + 3 s
        // write and 3 s + 1.5 s give 2, 1.5 and a best total of 4.5, not 3.5.
        bestWrite = std::min(bestWrite, total - built);
        // Removed after the times are taken, so deleting is not measured and the files do not pile
        // up.
        QFile::remove(listPath);

        const QString rawPath = dir.filePath(u"raw-%1.xlsx"_s.arg(round));
        bestRaw = std::min(bestRaw, rawWrite(content, rawPath));
        QFile::remove(rawPath);
    }
    report("list_rows", double(content.graduate.size()));
    report("list_runs", double(content.runs.size()));
    report("list_build_s", bestBuild);
    report("list_write_s", bestWrite);
    report("list_s", best);
    report("list_raw_s", bestRaw);
    // Building and writing together against the raw writing alone: 1.2 s over 0.8 s gives 1.5.
    report("list_ratio", best / bestRaw);
    report("list_failures", failures);
}
