#include "store_making/store_upgrade.h"

#include "db/errors.h"
#include "db/store.h"
#include "store_making/store_maker.h"
#include "store_making/store_tables.h"
#include "store_making/unit_of_work.h"

#include <QDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace store {
namespace {

qint64 scalar(db::Store &store, const QString &sql, const QVariantList &params = {})
{
    auto stmt = store.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        stmt->bind(i, params[i]);
    stmt->execute();
    return stmt->next() ? stmt->value(0).toLongLong() : 0;
}

} // namespace

QString upgradeStore(const QString &target)
{
    const std::unique_ptr<db::Store> store = db::makeStore(target);
    const QString shown = db::isServerLocator(target) ? store->displayName() : QDir::toNativeSeparators(target);
    try {
        store->open();
        QStringList missing;
        const QStringList present = store->tableNames();
        for (const StoreTable &table : kStoreTables)
            if (!present.contains(QString::fromUtf16(table.name)))
                missing << QString::fromUtf16(table.name);
        if (!missing.isEmpty())
            throw db::DbError(u"the store lacks the program's tables (\"%1\")."_s.arg(missing.join(u"\", \""_s)));
        if (store->schemaDialect() != u"postgresql"_s)
            return u"%1: a store file needs nothing more; nothing changed."_s.arg(shown);

        const qint64 expected = qint64(kStoreTables.size()) * 3;
        const qint64 found = scalar(*store,
                                    u"SELECT count(*) FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid "
                                    "WHERE NOT t.tgisinternal AND p.proname = 'vypusknik_notify_change' "
                                    "AND t.tgname IN ('vypusknik_inserted', 'vypusknik_updated', 'vypusknik_deleted') "
                                    "AND t.tgrelid = ANY (SELECT c.oid FROM pg_class c JOIN pg_namespace n "
                                    "ON n.oid = c.relnamespace WHERE n.nspname = ANY (current_schemas(false)))"_s);
        if (found == expected)
            return u"%1: the change notices are in place; nothing changed."_s.arg(shown);
        UnitOfWork work(*store, u"upgrade_store"_s);
        store->execScript(changeNoticeScript());
        work.commit();
        store->close();
        return u"%1: change notices added to the %2 tables."_s.arg(shown).arg(kStoreTables.size());
    } catch (const std::exception &e) {
        throw db::DbError(u"Cannot upgrade the store \"%1\": %2"_s.arg(shown, QString::fromUtf8(e.what())));
    }
}

} // namespace store
