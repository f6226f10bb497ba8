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

// Peak resident memory of this process so far, in MB.
double peakMemoryMb();

// Each part measures on the generated store at storePath (100,000 graduates
// and 100,000 rows in each detail table), in the working directory dir.
void benchDataModule(const QString &storePath);
