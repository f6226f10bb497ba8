/*
 * Checks what a store holds and adds only what is lacking. upgradeStore() first demands all the
 * program's tables, then returns early for a file, since the later queries read PostgreSQL's
 * catalogs. On a server it counts the notice triggers and inspects the surname index, and runs the
 * scripts for whichever is out of date inside one unit of work.
 */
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

// Binds params by position from 0 and returns the first column of the first row, or 0 when the
// query gives no row.
qint64 scalar(db::Store &store, const QString &sql, const QVariantList &params = {})
{
    auto stmt = store.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        stmt->bind(i, params[i]);
    stmt->execute();
    return stmt->next() ? stmt->value(0).toLongLong() : 0;
}

// Whether the server's index on the folded surname folds as this version
// does (ё read as е): an older one is made again.
bool surnameIndexCurrent(db::Store &store)
{
    auto stmt = store.prepare(u"SELECT pg_get_indexdef(c.oid) FROM pg_class c JOIN pg_namespace n "
                              "ON n.oid = c.relnamespace WHERE c.relkind = 'i' AND c.relname = ? "
                              "AND n.nspname = ANY (current_schemas(false))"_s);
    stmt->bind(0, QString::fromUtf8(kSurnameIndex));
    stmt->execute();
    // A missing index gives no row and so counts as outdated too. U+0451 is ё, which the index
    // definition mentions only when it folds that letter.
    return stmt->next() && stmt->value(0).toString().contains(QChar(0x0451));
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
            throw db::DbError(u"в нём нет таблиц программы («%1»)."_s.arg(missing.join(u"», «"_s)));
        if (store->schemaDialect() != u"postgresql"_s)
            return u"%1: файлу хранилища добавлять нечего; ничего не изменено."_s.arg(shown);

        // Three triggers (insert, update, delete) on each of the 16 tables make 48. If one is
        // gone, 47 are found and the whole notice script runs again.
        const qint64 expected = qint64(kStoreTables.size()) * 3;
        const qint64 found = scalar(*store,
                                    u"SELECT count(*) FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid "
                                    "WHERE NOT t.tgisinternal AND p.proname = 'vypusknik_notify_change' "
                                    "AND t.tgname IN ('vypusknik_inserted', 'vypusknik_updated', 'vypusknik_deleted') "
                                    "AND t.tgrelid = ANY (SELECT c.oid FROM pg_class c JOIN pg_namespace n "
                                    "ON n.oid = c.relnamespace WHERE n.nspname = ANY (current_schemas(false)))"_s);
        const bool notices = found == expected;
        const bool index = surnameIndexCurrent(*store);
        if (notices && index)
            return u"%1: уведомления об изменениях и индекс фамилий на месте; ничего не изменено."_s.arg(shown);
        QStringList done;
        // Opened only once something has to change. If either script throws, its destructor rolls
        // both back before the handler below runs.
        UnitOfWork work(*store, u"upgrade_store"_s);
        if (!notices) {
            store->execScript(changeNoticeScript());
            done << u"уведомления об изменениях в %1 таблицах"_s.arg(kStoreTables.size());
        }
        if (!index) {
            // The old index has to go first because its name is used again; IF EXISTS covers a
            // store without one. surnameIndexScript() is evaluated before anything is executed, so
            // if it throws, the index has not been dropped.
            store->execScript(u"DROP INDEX IF EXISTS \"%1\";\n"_s.arg(QString::fromUtf8(kSurnameIndex))
                              + surnameIndexScript());
            done << u"индекс фамилий, в котором ё и е не различаются"_s;
        }
        work.commit();
        store->close();
        return u"%1: добавлены %2."_s.arg(shown, done.join(u"; "_s));
    } catch (const std::exception &e) {
        throw db::DbError(u"Не удалось обновить хранилище «%1»: %2"_s.arg(shown, QString::fromUtf8(e.what())));
    }
}

} // namespace store
