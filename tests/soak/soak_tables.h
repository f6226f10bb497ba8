#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The tables a soak writes and checks: what each desk changes, what the
// checker compares with the store, and how values are written down so that
// a desk's field, the store's column and a history line compare alike.
namespace soak {

struct TableSpec {
    QString table;      // as the store names it
    QString dataset;    // the data module's dataset over it
    QStringList fields; // the columns written and compared ("Код" aside)
    QString masterField; // a graduate's detail: the column naming the graduate
    QString tokenField;  // a text column that gets a value no other write gives
    QString lookupField; // a column holding a key of another table
    QString lookupDataset;
};

const QList<TableSpec> &trackedTables();
const TableSpec *tableSpec(const QString &table);

// A value as the histories and row dumps hold it; null is its own mark.
QString valueText(const QVariant &value);
inline const QString kNullText = QStringLiteral("\u2205");

// Rows by table, then key, then column.
using RowFields = QMap<QString, QString>;
using TableRows = QMap<qint64, RowFields>;
using Rows = QMap<QString, TableRows>;

// Reads the tracked tables of a store (a file's path or a connection
// string) on a connection of its own. Throws db::DbError.
Rows readStore(const QString &locator);

QJsonObject rowsToJson(const Rows &rows);
Rows rowsFromJson(const QJsonObject &json);
bool writeRowsFile(const QString &path, const Rows &rows);
Rows readRowsFile(const QString &path, bool *ok = nullptr);

} // namespace soak
