#pragma once

#include <QString>

// Bringing a store made by an older version of the program up to date.
namespace store {

// Adds to the store at target what this version needs and it lacks, and
// nothing else; running it again changes nothing. A database on a server
// gets, in one transaction, the change notices (changeNoticeScript()) and
// the index on the folded surname as this version folds (ё read as е), made
// again when an older version made it; a file needs nothing. Returns a line,
// in Russian as the store tool speaks, that tells what was done. Throws
// std::runtime_error (db::DbError) naming the store and the cause, for one
// that cannot be opened or does not hold the program's tables.
QString upgradeStore(const QString &target);

} // namespace store
