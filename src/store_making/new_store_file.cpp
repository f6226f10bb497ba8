#include "store_making/new_store_file.h"

#include "store_making/unit_of_work.h"
#include "db/errors.h"
#include "db/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace store {
namespace {

[[noreturn]] void fail(const QString &message)
{
    throw db::DbError(message);
}

// Files SQLite keeps next to the store. A leftover one would be taken for
// part of the new store, so none may exist beforehand.
std::array<QString, 3> sideFiles(const QString &path)
{
    return {path + u"-wal"_s, path + u"-shm"_s, path + u"-journal"_s};
}

bool pathTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void removeStoreFiles(const QString &path)
{
    for (const QString &side : sideFiles(path))
        QFile::remove(side);
    QFile::remove(path);
}

// The first column of the first row of a statement that returns one.
QString firstValue(db::Store &store, const QString &sql)
{
    const std::unique_ptr<db::Statement> statement = store.prepare(sql);
    statement->execute();
    if (!statement->next())
        fail(u"%1 не дал ответа"_s.arg(sql));
    return statement->value(0).toString();
}

// Creates the file exclusively, so a file appearing meanwhile is never
// overwritten; SQLite takes an empty file for an empty database.
void reserve(const QString &path, const QString &failure)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (path.isEmpty())
        fail(u"Не удаётся создать хранилище: не задано имя файла."_s);
    if (pathTaken(path))
        fail(failure.arg(shown, u"такой файл уже есть."_s));
    for (const QString &side : sideFiles(path)) {
        if (pathTaken(side))
            fail(failure.arg(shown, u"рядом лежит оставшийся файл «%1»."_s.arg(QDir::toNativeSeparators(side))));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (pathTaken(path))
            fail(failure.arg(shown, u"такой файл уже есть."_s));
        fail(failure.arg(shown, file.errorString()));
    }
}

} // namespace

void makeStoreFile(const QString &path, const QString &failure, const std::function<QString(db::Store &)> &schemaOf,
                   const Filler &fill)
{
    reserve(path, failure);
    try {
        const std::unique_ptr<db::Store> store = db::makeStore(path);
        store->open();
        // Until the store is complete nothing in it is worth keeping (a
        // failure removes the file), so nothing is synced to disk on the way;
        // the final checkpoint below syncs it once.
        store->exec(u"PRAGMA synchronous = OFF"_s);
        // The journal mode cannot change inside a transaction, so the schema
        // runs before it.
        store->execScript(schemaOf(*store));
        const QString journal = firstValue(*store, u"PRAGMA journal_mode"_s);
        if (journal.compare(u"wal"_s, Qt::CaseInsensitive) != 0)
            fail(u"журнал не удалось перевести в режим WAL (он «%1»)"_s.arg(journal));
        if (fill) {
            // A large fill keeps its working set in memory.
            store->exec(u"PRAGMA cache_size = -65536"_s);
            store->exec(u"PRAGMA foreign_keys = ON"_s);
            UnitOfWork work(*store, u"fill_store"_s);
            fill(*store);
            work.commit();
        }
        store->exec(u"PRAGMA synchronous = FULL"_s);
        if (firstValue(*store, u"PRAGMA wal_checkpoint(TRUNCATE)"_s) != u"0"_s)
            fail(u"данные не удалось записать в файл"_s);
        store->close();
    } catch (const std::exception &e) {
        removeStoreFiles(path);
        fail(failure.arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
    }
}

} // namespace store
