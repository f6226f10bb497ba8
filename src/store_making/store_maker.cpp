#include "store_making/store_maker.h"

#include "store_making/new_store_file.h"
#include "store_making/store_generator.h"
#include "store_making/store_tables.h"
#include "store_making/unit_of_work.h"
#include "db/errors.h"
#include "db/store.h"

#include <QDir>
#include <QFile>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

// The schemas and the demo data are compiled into this static library; a
// static library's resources are only linked in when something refers to
// them, hence the explicit initialisation (which has to happen outside any
// namespace).
static void initSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace store {
namespace {

[[noreturn]] void fail(const QString &message)
{
    throw db::DbError(message);
}

// A script from the resources.
QString resourceScript(const QString &name)
{
    static std::once_flag once;
    std::call_once(once, initSchemaResource);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"нет ресурса %1"_s.arg(name));
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString changeNoticeScript()
{
    return resourceScript(u":/store/changes_pg.sql"_s);
}

QString surnameIndexScript()
{
    // The statement as the server's schema has it, so that the two never
    // differ.
    const QString schema = resourceScript(u":/store/schema_pg.sql"_s);
    const qsizetype begin = schema.indexOf(u"CREATE INDEX \"%1\""_s.arg(QString::fromUtf8(kSurnameIndex)));
    const qsizetype end = begin < 0 ? -1 : schema.indexOf(u';', begin);
    if (end < 0)
        fail(u"в схеме сервера нет индекса «%1»"_s.arg(QString::fromUtf8(kSurnameIndex)));
    return schema.mid(begin, end + 1 - begin);
}

namespace {

// The schema in the store's own dialect.
QString schemaOf(db::Store &store)
{
    const QString dialect = store.schemaDialect();
    if (dialect == u"sqlite"_s)
        return resourceScript(u":/store/schema.sql"_s);
    if (dialect == u"postgresql"_s)
        return resourceScript(u":/store/schema_pg.sql"_s) + u"\n"_s + changeNoticeScript();
    fail(u"нет схемы для диалекта «%1»"_s.arg(dialect));
}

// The tables of the program a store holds already.
QStringList programTablesIn(db::Store &store)
{
    const QStringList present = store.tableNames();
    QStringList ours;
    for (const StoreTable &table : kStoreTables) {
        if (present.contains(QString::fromUtf16(table.name)))
            ours << QString::fromUtf16(table.name);
    }
    return ours;
}

// A store as messages show it: a file by its path, a server as the store
// names itself (a connection string may hold a password).
QString shownStore(const QString &target)
{
    return db::isServerLocator(target) ? db::makeStore(target)->displayName() : QDir::toNativeSeparators(target);
}

// What a database holds already and may hold for the store to be made.
enum class Existing { Nothing, NothingOrEmptySchema };

// Makes the store in a database on a server: the schema (unless the
// database has the program's tables and that is allowed) and fill, all in
// one transaction.
void makeOnServer(const QString &locator, Existing allowed, const QString &failure, const Filler &fill)
{
    const std::unique_ptr<db::Store> store = db::makeStore(locator);
    try {
        store->open();
        const QStringList present = programTablesIn(*store);
        if (!present.isEmpty()) {
            if (allowed == Existing::Nothing)
                fail(u"в базе данных уже есть таблицы программы («%1»)."_s.arg(present.join(u"», «"_s)));
            if (present.size() != qsizetype(kStoreTables.size()))
                fail(u"в базе данных есть лишь часть таблиц программы («%1»)."_s.arg(present.join(u"», «"_s)));
        }
        UnitOfWork work(*store, u"make_store"_s);
        if (present.isEmpty())
            store->execScript(schemaOf(*store));
        if (fill)
            fill(*store);
        work.commit();
        store->close();
    } catch (const std::exception &e) {
        fail(failure.arg(store->displayName(), QString::fromUtf8(e.what())));
    }
}

// Makes the store at a file path or on a server. failure is the message
// for a failure, with %1 for the store and %2 for the cause.
void make(const QString &target, Existing allowed, const QString &failure, const Filler &fill)
{
    if (db::isServerLocator(target))
        makeOnServer(target, allowed, failure, fill);
    else
        makeStoreFile(target, failure, schemaOf, fill);
}

const QString kCreateFailure = u"Не удаётся создать хранилище «%1»: %2"_s;

} // namespace

void createEmpty(const QString &target)
{
    make(target, Existing::Nothing, kCreateFailure, {});
}

void createDemo(const QString &target)
{
    make(target, Existing::Nothing, kCreateFailure, [](db::Store &store) {
        store.execScript(resourceScript(u":/store/demo_data.sql"_s));
        continueAutomaticKeys(store);
    });
}

void createGenerated(const QString &target, int graduates, int detailRowsPerTable, int specialties)
{
    const QString shown = shownStore(target);
    if (graduates < 0 || detailRowsPerTable < 0)
        fail(u"Не удаётся создать хранилище «%1»: число строк не может быть отрицательным."_s.arg(shown));
    if (graduates == 0 && detailRowsPerTable > 0)
        fail(u"Не удаётся создать хранилище «%1»: для строк сведений о выпускниках нужен хотя бы один выпускник."_s.arg(shown));
    if (specialties < 1 || specialties > 10000)
        fail(u"Не удаётся создать хранилище «%1»: число специальностей должно быть от 1 до 10000."_s.arg(shown));
    make(target, Existing::Nothing, kCreateFailure, [graduates, detailRowsPerTable, specialties](db::Store &store) {
        fillGenerated(store, graduates, detailRowsPerTable, specialties);
        continueAutomaticKeys(store);
    });
}

QList<TableCount> copyInto(const QString &source, const QString &target, const CopyProgress &progress)
{
    const std::unique_ptr<db::Store> from = db::makeStore(source);
    try {
        from->open();
    } catch (const std::exception &e) {
        fail(u"Не удаётся скопировать хранилище «%1»: %2"_s.arg(from->displayName(), QString::fromUtf8(e.what())));
    }
    QList<TableCount> counts;
    make(target, Existing::NothingOrEmptySchema, u"Не удаётся скопировать в хранилище «%1»: %2"_s,
         [&](db::Store &to) { counts = copyStore(*from, to, progress); });
    from->close();
    return counts;
}

} // namespace store
