#pragma once

namespace db {
class Store;
}

// Fills a new store with generated data for benchmarks.
namespace store {

// Inserts the reference tables, `graduates` graduates and `detailRows` rows
// in each of the five tables of a graduate's details, spread over the
// graduates, with `specialtyCount` specialties, inside the caller's
// transaction. Every row gets its key (1, 2, ... in each table); the caller
// continues the automatic keys afterwards. The data depend only on the three
// numbers; the caller has checked them.
void fillGenerated(db::Store &store, int graduates, int detailRows, int specialtyCount);

} // namespace store
