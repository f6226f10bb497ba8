#pragma once

#include <QString>

#include <functional>

namespace db {
class Store;
}

namespace store {

// Fills a new store inside its transaction.
using Filler = std::function<void(db::Store &store)>;

// Makes a new SQLite store file at path: refuses a path that is taken or
// that has SQLite's side files next to it, creates the file exclusively,
// runs the schema schemaOf gives, then fill (if any) in one transaction, and
// syncs the file once at the end. Either the whole store is there afterwards
// or nothing is. Throws db::DbError with failure.arg(file, cause).
void makeStoreFile(const QString &path, const QString &failure, const std::function<QString(db::Store &)> &schemaOf,
                   const Filler &fill);

} // namespace store
