#pragma once

#include "store_making/store_copy.h"

#include <QList>
#include <QString>

// Making new stores: an SQLite file (BD.sqlite) or a PostgreSQL database
// named by a connection string. A store is made empty with just the schema,
// with a small fixed demo data set, with a large generated one for
// benchmarks, or as a copy of another store. A file that already exists is
// never touched, and a failure leaves nothing behind; a database must not
// hold any of the program's tables yet, and a failure leaves it as it was.
// Failures throw std::runtime_error (db::DbError) with a message naming the
// file or server and the cause.
namespace store {

// Creates the store at target with the schema only (the table "Рез" is
// filled with the marks 2..5; a file's journal is WAL).
void createEmpty(const QString &target);

// Creates the store and fills it with the demo data set (demo_data.sql):
// reference tables, forty graduates and their languages, certificates,
// office technologies, practice results and olympiads.
void createDemo(const QString &target);

// Creates the store with `graduates` generated graduates and
// `detailRowsPerTable` rows in each of the five tables of a graduate's
// details, spread over the graduates, plus small reference tables with
// `specialties` specialties. The data depend only on the three numbers. The
// numbers of rows must be >= 0, there must be graduates if there are detail
// rows, and there must be at least one specialty.
void createGenerated(const QString &target, int graduates, int detailRowsPerTable, int specialties = 20);

// Copies every row of the store at source into target: a new file, or a
// database that is empty or holds the program's tables without rows (see
// copyStore). Returns the count of each table.
QList<TableCount> copyInto(const QString &source, const QString &target, const CopyProgress &progress = {});

// The server's change notices (changes_pg.sql): the triggers that tell the
// desks listening which rows a committed statement changed. Part of every
// store made on a server; upgradeStore adds them to an older one.
QString changeNoticeScript();

// The server's index on the folded surname that the surname search uses
// (schema_pg.sql), and the statement that makes it.
inline constexpr auto kSurnameIndex = "Выпускник_Фамилия_без_регистра";
QString surnameIndexScript();

} // namespace store
