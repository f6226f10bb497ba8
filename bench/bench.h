#pragma once

#include <QString>

#include <chrono>
#include <cstdio>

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
