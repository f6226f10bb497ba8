#pragma once

#include "soak_tables.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// The checker: compares the store at the end of a soak with what every
// desk was told.
//   - A post a desk was told succeeded is there exactly once with its
//     values, unless a later change or delete that was acknowledged (or may
//     have been stored) replaced it; a graduate's detail goes with its
//     graduate.
//   - A refused, failed or cancelled post left no trace.
//   - An uncertain post (the program said it does not know, or the desk was
//     killed before it was told) is there once or not at all.
//   - No lost update: no acknowledged change overwrote a value that another
//     acknowledged change stored after the desk had read the row.
//   - No write was acknowledged after the store was restored from a backup,
//     by a desk started before the restore.
//   - Every desk's rows, read again at the end, equal the store.
// Writes are ordered by the wall clock: a write certainly came after
// another when it began after the other was acknowledged.
namespace soak {

struct Violation {
    QString text;
    int desk = -1;       // the desk whose history shows it (-1: none)
    qint64 timeUs = 0;   // when it shows
    QString table;
    qint64 key = 0;
};

struct CheckInput {
    QList<QJsonObject> deskEvents;   // every desk's history
    QList<QJsonObject> officeEvents; // the faults ("restore" with its backup)
    Rows initial;
    QMap<QString, Rows> backups;     // by the backup's name in the office's history
    Rows final;
    QMap<int, Rows> deskRows;        // what each desk shows at the end
};

QList<Violation> check(const CheckInput &input);

} // namespace soak
