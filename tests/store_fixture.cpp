/*
 * Gives the engine's tests a store on either back end and wraps the database calls that tests
 * repeat. TempStore leaves in path what the program should open, and opens conn only when a schema
 * was asked for, so exec and scalar need withSchema to be true. A DbError inside scalar ends the
 * test program through qFatal, while storeFailureOf turns one into text that a test can compare.
 */
#include "store_fixture.h"

#include "db/errors.h"

#include <QFile>

using namespace Qt::StringLiterals;

bool storesOnServer()
{
    return qEnvironmentVariable("VYP_TEST_STORE") == u"server"_s;
}

TempStore::TempStore(bool withSchema)
{
    if (storesOnServer()) {
        Q_INIT_RESOURCE(schema);
        database = std::make_unique<pgtest::Database>();
        path = database->locator();
        if (withSchema) {
            QFile schema(u":/store/schema_pg.sql"_s);
            if (!schema.open(QIODevice::ReadOnly))
                qFatal("the schema resource :/store/schema_pg.sql is missing");
            // The newline keeps the appended script off the schema's last line, which could be a
            // comment.
            database->open()->execScript(QString::fromUtf8(schema.readAll()) + u"\n"_s + store::changeNoticeScript());
        } else {
            // A database that is not there.
            path.replace(u"dbname="_s + database->name(),
                         u"dbname="_s + database->name() + u"_missing"_s);
        }
    } else {
        // Without a schema nothing is created here, so path names a file that does not exist.
        path = dir.filePath(u"BD.sqlite"_s);
        if (withSchema)
            store::createEmpty(path);
    }
    if (withSchema) {
        // Comes last, because the connection opens the store that path names.
        conn = std::make_unique<db::Connection>(u"fixture"_s, path);
        conn->open();
    }
}

QVariant TempStore::scalar(const QString &sql, const QVariantList &params)
{
    try {
        auto stmt = conn->store()->prepare(sql);
        // Parameters count from 0 here, as value() does.
        for (int i = 0; i < params.size(); ++i)
            stmt->bind(i, params[i]);
        stmt->execute();
        return stmt->next() ? stmt->value(0) : QVariant();
    } catch (const db::DbError &e) {
        qFatal("%s: %s", qPrintable(sql), qPrintable(e.message()));
    }
}

QString storeFailureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const db::DbError &e) {
        return e.message();
    }
    return {};
}

QStringList shownColumn(db::Dataset &ds, const QString &field)
{
    QStringList out;
    db::Field *f = ds.fieldByName(field);
    for (int i = 0; i < ds.recordCount(); ++i)
        out << f->format(ds.valueAt(i, f));
    return out;
}
