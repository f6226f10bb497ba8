#pragma once

#include "data/store_maker.h"
#include "db/connection.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A fresh store in a temporary folder, with a connection of its own for
// setting up rows and reading back what the program wrote.
struct TempStore {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<db::Connection> conn;

    explicit TempStore(bool withSchema = true)
    {
        path = dir.filePath(QStringLiteral("BD.sqlite"));
        if (withSchema) {
            store::createEmpty(path);
            conn = std::make_unique<db::Connection>(QStringLiteral("fixture"), path);
            conn->open();
        }
    }

    void exec(const QString &sql, const QVariantList &params = {}) { conn->exec(sql, params); }

    // The single value a query gives (or an invalid QVariant for no row).
    QVariant scalar(const QString &sql, const QVariantList &params = {});
};
