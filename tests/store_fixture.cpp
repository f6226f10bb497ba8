#include "store_fixture.h"

#include "db/errors.h"

#include <QFile>

bool storesOnServer()
{
    return qEnvironmentVariable("VYP_TEST_STORE") == QStringLiteral("server");
}

TempStore::TempStore(bool withSchema)
{
    if (storesOnServer()) {
        Q_INIT_RESOURCE(schema);
        database = std::make_unique<pgtest::Database>();
        path = database->locator();
        if (withSchema) {
            QFile schema(QStringLiteral(":/data/schema_pg.sql"));
            if (!schema.open(QIODevice::ReadOnly))
                qFatal("the schema resource :/data/schema_pg.sql is missing");
            database->open()->execScript(QString::fromUtf8(schema.readAll()));
        } else {
            // A database that is not there.
            path.replace(QStringLiteral("dbname=") + database->name(),
                         QStringLiteral("dbname=") + database->name() + QStringLiteral("_missing"));
        }
    } else {
        path = dir.filePath(QStringLiteral("BD.sqlite"));
        if (withSchema)
            store::createEmpty(path);
    }
    if (withSchema) {
        conn = std::make_unique<db::Connection>(QStringLiteral("fixture"), path);
        conn->open();
    }
}

QVariant TempStore::scalar(const QString &sql, const QVariantList &params)
{
    try {
        auto stmt = conn->store()->prepare(sql);
        for (int i = 0; i < params.size(); ++i)
            stmt->bind(i, params[i]);
        stmt->execute();
        return stmt->next() ? stmt->value(0) : QVariant();
    } catch (const db::DbError &e) {
        qFatal("%s: %s", qPrintable(sql), qPrintable(e.message()));
    }
}
