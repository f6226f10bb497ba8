#include "store_fixture.h"

#include "db/errors.h"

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
