#pragma once

#include <QString>

#include <QVariant>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Figures are printed as name=value lines.
inline void report(const char *name, double value)
{
    std::printf("%s=%.3f\n", name, value);
    std::fflush(stdout);
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct sqlite3_stmt;
// The raw baseline's reading: steps a prepared statement to its end,
// fetching every column by its type; returns the number of rows.
int readAllColumns(sqlite3_stmt *stmt);

// Peak resident memory of this process so far, in MB.
double peakMemoryMb();

class TDataModule1;
// 20,000 moves of the graduate dataset with five details following: the
// median and 99th percentile as prefix + "move_us" and "move_p99_us".
void reportMoves(TDataModule1 &dm, const std::string &prefix);
// Milliseconds of each of count posted edits of the first graduate's surname
// (edited, posted; the store's commit included).
std::vector<double> postedEditTimes(TDataModule1 &dm, int count);

// The raw side of a search: runs sql with its one parameter, reads every
// value, sets *rows and returns the seconds taken.
using RawQuery = std::function<double(const QString &sql, const QVariant &param, int *rows)>;
// The five searches through their windows' handlers on the store locator
// names, each against rawQuery of the same text; figures named prefix +
// "search_...".
void runSearches(const QString &locator, const std::string &prefix, const RawQuery &rawQuery);

// Reading a pasted text of 64,000 characters and many blanks as a date,
// against simplifying its blanks alone.
void benchPastedDate();

// Each part measures on the generated store at storePath (100,000 graduates
// and 100,000 rows in each detail table), in the working directory dir.
void benchDataModule(const QString &storePath);
// The graduate list workbook built and written, against libxlsxwriter alone
// writing the same sheet; on its own store with as many graduates as the one
// at storePath, in 200 specialties.
void benchGraduateList(const QString &storePath);
// The five searches through their windows' handlers, against the same
// queries through the raw sqlite3 C API.
void benchSearches(const QString &storePath);
// 1,000 moves of the graduate dataset with the five detail grids shown,
// against the same moves with no widget bound.
void benchGrid(const QString &storePath);
// The server figures (pg_load_ratio, pg_move_us, pg_search_ratio,
// pg_post_ms) on a throwaway cluster holding a copy of the store at
// storePath, each against raw libpq.
void benchServer(const QString &storePath);
// The import from Access through the launcher (its progress window shown)
// of the largest tables of the sample mdbPath: the longest gap in the
// window thread's event handling (launcher_import_gap_ms) and the time
// against the same import alone (launcher_import_ratio).
void benchLauncherImport(const QString &mdbPath);

// Desks that follow each other, on the store locator names: figures prefix +
// "live_latency_ms", "live_idle_cpu_pct", "live_burst_ms" and
// "live_burst_stall_ms", with a second process (runLiveWriter) committing.
void benchLive(const QString &locator, const std::string &prefix);
// The second process: "vypusknik-bench --live-writer STORE".
int runLiveWriter(const QString &locator);
// Letters lost of those typed into the graduate window's surname while
// another desk's change meets a server whose answers a relay holds (the
// database's server on serverPort, through TCP; adminConninfo: the
// superuser's connection).
int benchHeldTyping(const QString &adminConninfo, const QString &database, int serverPort);
