#pragma once

struct sqlite3;

namespace db::sqlite {

// Registers a Unicode-aware LIKE (case folding for every script, ё read as
// е) on a raw handle; SQLite's own folds ASCII only. Call it while no
// statement runs.
bool registerUnicodeLike(sqlite3 *handle);

} // namespace db::sqlite
