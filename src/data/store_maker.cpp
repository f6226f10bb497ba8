#include "data/store_maker.h"

#include "data/store_generator.h"
#include "data/store_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <exception>
#include <functional>
#include <mutex>

using namespace Qt::StringLiterals;

// The schema and the demo data are compiled into this static library; a
// static library's resources are only linked in when something refers to
// them, hence the explicit initialisation (which has to happen outside any
// namespace).
static void initSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace store {
namespace {

// A script from the resources.
QByteArray resourceScript(const QString &name)
{
    static std::once_flag once;
    std::call_once(once, initSchemaResource);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"the resource %1 is missing"_s.arg(name));
    return file.readAll();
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

using Filler = std::function<void(Db &)>;

// Creates the store at path, runs the schema, then fill (if any) in one
// transaction. Either the whole store is there afterwards or nothing is.
void makeStore(const QString &path, const Filler &fill)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (path.isEmpty())
        fail(u"Cannot create a store: no file name given."_s);
    if (pathTaken(path))
        fail(u"Cannot create the store \"%1\": the file already exists."_s.arg(shown));
    for (const QString &side : sideFiles(path)) {
        if (pathTaken(side))
            fail(u"Cannot create the store \"%1\": a leftover file \"%2\" exists next to it."_s
                     .arg(shown, QDir::toNativeSeparators(side)));
    }

    // The file is created exclusively, so a file appearing meanwhile is
    // never overwritten; SQLite takes an empty file for an empty database.
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (pathTaken(path))
                fail(u"Cannot create the store \"%1\": the file already exists."_s.arg(shown));
            fail(u"Cannot create the store \"%1\": %2"_s.arg(shown, file.errorString()));
        }
    }

    try {
        const QByteArray schema = resourceScript(u":/data/schema.sql"_s);
        Db db(path);
        // Until the store is complete nothing in it is worth keeping (a
        // failure removes the file), so nothing is synced to disk on the way;
        // the final checkpoint below syncs it once.
        db.exec("PRAGMA synchronous = OFF", "turning off syncing");
        // The journal mode cannot change inside a transaction, so the schema
        // runs statement by statement.
        db.exec(schema, "running the schema");
        const QString journal = db.scalarText("PRAGMA journal_mode");
        if (journal.compare(u"wal"_s, Qt::CaseInsensitive) != 0)
            fail(u"the journal could not be switched to WAL (it is \"%1\")"_s.arg(journal));
        if (fill) {
            db.exec("PRAGMA foreign_keys = ON", "enabling foreign keys");
            db.exec("BEGIN IMMEDIATE", "starting the transaction");
            fill(db);
            db.exec("COMMIT", "committing the data");
        }
        db.exec("PRAGMA synchronous = FULL", "turning on syncing");
        if (db.scalarText("PRAGMA wal_checkpoint(TRUNCATE)") != u"0"_s)
            fail(u"the data could not be written into the file"_s);
        db.close();
    } catch (const std::exception &e) {
        removeStoreFiles(path);
        fail(u"Cannot create the store \"%1\": %2"_s.arg(shown, QString::fromUtf8(e.what())));
    }
}

} // namespace

void createEmpty(const QString &path)
{
    makeStore(path, {});
}

void createDemo(const QString &path)
{
    makeStore(path, [](Db &db) { db.exec(resourceScript(u":/data/demo_data.sql"_s), "loading the demo data"); });
}

void createGenerated(const QString &path, int graduates, int detailRowsPerTable, int specialties)
{
    if (graduates < 0 || detailRowsPerTable < 0)
        fail(u"Cannot create the store \"%1\": the numbers of rows must not be negative."_s
                 .arg(QDir::toNativeSeparators(path)));
    if (graduates == 0 && detailRowsPerTable > 0)
        fail(u"Cannot create the store \"%1\": detail rows need at least one graduate."_s
                 .arg(QDir::toNativeSeparators(path)));
    if (specialties < 1 || specialties > 10000)
        fail(u"Cannot create the store \"%1\": the number of specialties must lie between 1 and 10000."_s
                 .arg(QDir::toNativeSeparators(path)));
    makeStore(path, [graduates, detailRowsPerTable, specialties](Db &db) {
        fillGenerated(db, graduates, detailRowsPerTable, specialties);
    });
}

} // namespace store
