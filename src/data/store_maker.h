#pragma once

#include <QString>

// Making new stores (the BD.sqlite file): an empty one with just the schema,
// one with a small fixed demo data set, or a large generated one for
// benchmarks. Every function refuses to touch a file that already exists and
// leaves nothing behind when it fails. Failures throw std::runtime_error with
// a message naming the file and the cause.
namespace store {

// Creates the store at path with the schema only (the table "Рез" is filled
// with the marks 2..5; the journal is WAL).
void createEmpty(const QString &path);

// Creates the store and fills it with the demo data set: reference tables,
// forty graduates and their languages, certificates, office technologies,
// practice results and olympiads. The data are the same on every run.
void createDemo(const QString &path);

// Creates the store with `graduates` generated graduates and
// `detailRowsPerTable` rows in each of the five tables of a graduate's
// details, spread over the graduates, plus small reference tables with
// `specialties` specialties. The data depend only on the three numbers. The
// numbers of rows must be >= 0, there must be graduates if there are detail
// rows, and there must be at least one specialty.
void createGenerated(const QString &path, int graduates, int detailRowsPerTable, int specialties = 20);

} // namespace store
