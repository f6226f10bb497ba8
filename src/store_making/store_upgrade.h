#pragma once

#include <QString>

// Bringing a store made by an older version of the program up to date.
namespace store {

// Adds to the store at target what this version needs and it lacks, and
// nothing else; running it again changes nothing. A database on a server
// gets the change notices (changeNoticeScript()) in one transaction; a file
// needs nothing. Returns a line that tells what was done. Throws
// std::runtime_error (db::DbError) naming the store and the cause, for one
// that cannot be opened or does not hold the program's tables.
QString upgradeStore(const QString &target);

} // namespace store
