#pragma once

// Fills a new store with generated data for benchmarks.
namespace store {

class Db;

// Inserts the reference tables, `graduates` graduates and `detailRows` rows
// in each of the five tables of a graduate's details, spread over the
// graduates, with `specialtyCount` specialties, inside the caller's
// transaction. The data depend only on the three numbers; the caller has
// checked them.
void fillGenerated(Db &db, int graduates, int detailRows, int specialtyCount);

} // namespace store
