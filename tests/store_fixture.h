#pragma once

#include "store_making/store_maker.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "pg_server.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Which back end the fixture's stores live on: the file, or with
// VYP_TEST_STORE=server a fresh database in the test cluster. CTest runs the
// engine's tests once on each, from the same cases.
bool storesOnServer();

// A fresh store (a file in a temporary folder, or a database of its own on
// the server), with a connection of its own for setting up rows and reading
// back what the program wrote. path is what the program opens: the file's
// path or the server's connection string.
struct TempStore {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<pgtest::Database> database;
    std::unique_ptr<db::Connection> conn;

    explicit TempStore(bool withSchema = true);

    void exec(const QString &sql, const QVariantList &params = {}) { conn->exec(sql, params); }

    // The single value a query gives (or an invalid QVariant for no row).
    QVariant scalar(const QString &sql, const QVariantList &params = {});
};

// The message of the DbError that f throws; empty when it throws none.
QString storeFailureOf(const std::function<void()> &f);

// A field's values as the dataset shows them, in its order.
QStringList shownColumn(db::Dataset &ds, const QString &field);
