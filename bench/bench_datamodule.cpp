// Loading the data module against reading the same tables through the raw
// sqlite3 C API, and moving the graduate dataset with five details following.
#include "bench.h"

#include "data/datamodule.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

int readAllColumns(sqlite3_stmt *stmt)
{
    const int n = sqlite3_column_count(stmt);
    int rows = 0;
    long long sink = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(stmt, c); break;
            case SQLITE_FLOAT: sink += (long long)sqlite3_column_double(stmt, c); break;
            case SQLITE_TEXT: sqlite3_column_text(stmt, c); sink += sqlite3_column_bytes(stmt, c); break;
            default: break;
            }
        }
    }
    // Keeps the reads from being optimised away.
    if (sink == 42)
        std::printf("#\n");
    return rows;
}

namespace {

void readAll(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (sqlite3_bind_parameter_count(stmt) == 1)
        sqlite3_bind_text(stmt, 1, TDataModule1::Query1Param.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    readAllColumns(stmt);
    sqlite3_finalize(stmt);
}

// The raw baseline: every row and column of the tables the module reads and
// of its three initial queries, stepped and fetched by type, nothing kept.
double rawRead(const QString &path)
{
    const auto start = std::chrono::steady_clock::now();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char *tables[] = {"Владениеязыком", "Выпускник", "Город", "Местопрактики", "Налсертификат",
                            "Олимпиада", "Офисныетехнлогии", "Резульатапрактики", "Сертификат",
                            "Специальность", "технология", "Участиеволимп", "Учебноезаведение", "Язык",
                            "Предприятие", "Рез"};
    for (const char *t : tables)
        readAll(db, std::string("SELECT * FROM \"") + t + "\"");
    for (const QString &q : {TDataModule1::Query1Text, TDataModule1::Query2Text, TDataModule1::Query3Text})
        readAll(db, q.toStdString());
    sqlite3_close(db);
    return secondsSince(start);
}

// The raw side of a post: the same one-row UPDATE of a surname through the C
// API in its own transaction, with SQLite's default log handling (the log is
// copied into the file only every thousand pages), or followed by the copy
// and truncation the program does after each commit; milliseconds each.
std::vector<double> rawPosts(const QString &path, int count, bool checkpointed)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "UPDATE \"Выпускник\" SET \"Фамилия\" = ? WHERE \"Код\" = (SELECT max(\"Код\") FROM \"Выпускник\")",
                       -1, &stmt, nullptr);
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        const auto t = std::chrono::steady_clock::now();
        sqlite3_bind_text(stmt, 1, i % 2 ? "Проба" : "Пробаа", -1, SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (checkpointed)
            sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        samples.push_back(secondsSince(t) * 1e3);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return samples;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

} // namespace

std::vector<double> postedEditTimes(TDataModule1 &dm, int count)
{
    auto &vbip = dm.ADOTablevbip;
    vbip.first();
    db::Field *surname = vbip.fieldByName(u"Фамилия"_s);
    const QString before = surname->asString();
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        const auto t = std::chrono::steady_clock::now();
        vbip.edit();
        surname->setValue(i % 2 ? before : before + u"а"_s);
        vbip.post();
        samples.push_back(secondsSince(t) * 1e3);
    }
    return samples;
}

void reportMoves(TDataModule1 &dm, const std::string &prefix)
{
    // One move of the graduate dataset, the five details following it.
    auto &vbip = dm.ADOTablevbip;
    std::vector<double> samples;
    samples.reserve(20000);
    vbip.first();
    int rowsSeen = 0;
    for (int i = 0; i < 20000; ++i) {
        const auto t = std::chrono::steady_clock::now();
        vbip.next();
        samples.push_back(secondsSince(t) * 1e6);
        rowsSeen += dm.ADOTablevlad.recordCount() + dm.ADOTableycholimp.recordCount();
    }
    std::sort(samples.begin(), samples.end());
    report((prefix + "move_us").c_str(), samples[samples.size() / 2]);
    report((prefix + "move_p99_us").c_str(), samples[samples.size() * 99 / 100]);
    report((prefix + "detail_rows_seen").c_str(), rowsSeen);
}

void benchDataModule(const QString &storePath)
{
    // A first raw pass warms the file cache so both sides read from memory.
    rawRead(storePath);
    const double raw = rawRead(storePath);

    int failures = 0;
    auto start = std::chrono::steady_clock::now();
    auto dm = std::make_unique<TDataModule1>([&failures](const QString &) { ++failures; }, storePath);
    const double load = secondsSince(start);
    report("load_s", load);
    report("raw_read_s", raw);
    report("load_ratio", load / raw);
    report("load_failures", failures);

    reportMoves(*dm, "");

    // One posted edit of a graduate: the UPDATE, its commit, and the copy of
    // the log into the file that follows every commit (one more sync).
    const double rawPost = median(rawPosts(storePath, 50, false));
    const double rawCheckpointed = median(rawPosts(storePath, 50, true));
    const std::vector<double> samples = postedEditTimes(*dm, 50);
    report("post_ms", median(samples));
    report("raw_post_ms", rawPost);
    report("raw_post_checkpointed_ms", rawCheckpointed);
    // What the copy after each commit costs, and what the program adds to a
    // raw post that does the same.
    report("checkpoint_cost_ratio", rawCheckpointed / rawPost);
    report("post_ratio", median(samples) / rawCheckpointed);
}
