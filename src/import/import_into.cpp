/*
 * Runs a whole import from a source path to a target store and turns failures along the way into
 * ImportFailure. The Access file is opened and matched with the plan before the target is touched;
 * then the store is made if needed, opened, checked for rows and tables, and filled through a
 * StoreSink. The created flag links the steps to the handlers, which delete the target when this
 * call made it.
 */
#include "import/import_into.h"

#include "import/access_file.h"
#include "import/import_store.h"
#include "db/errors.h"
#include "db/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace accessdb {

void removeNewStoreFile(const QString &path)
{
    // QFile::remove just returns false for a file that is not there, so missing companion files do
    // not matter.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

ImportReport importInto(const QString &source, const QString &target, const Plan &plan, const StoreMaker &makeNew,
                        const Progress &progress, const StopRequest &stop)
{
    const bool server = db::isServerLocator(target);
    // A connection string may hold a password: messages and the report name
    // the server as the store shows it, never the string itself.
    const QString shown = server ? db::makeStore(target)->displayName() : QDir::toNativeSeparators(target);
    // Both paths are made absolute first, so a relative and a full path to one file compare equal.
    if (!server && QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        throw ImportFailure(u"%1: файл Access не может быть хранилищем, в которое он переносится"_s.arg(shown));

    // Keeps the handlers from deleting a store that existed before the call.
    bool created = false;
    try {
        // Read the file first: a file that is not the database the plan
        // describes leaves no store behind.
        stopIfAsked(stop);
        const File file(source);
        Import import(file, plan);
        import.report().target = shown;

        stopIfAsked(stop);
        if (!server && !QFileInfo::exists(target)) {
            makeNew(target);
            created = true;
        }
        stopIfAsked(stop);
        // Owned inside the try block, so unwinding destroys the store object before a handler
        // removes its file.
        std::unique_ptr<db::Store> store = db::makeStore(target);
        store->open();
        const QStringList busy = tablesWithRows(*store, plan);
        if (!busy.isEmpty())
            throw std::runtime_error(u"Хранилище %1 не пусто (%2): перенос идёт только в новое хранилище"_s
                                         .arg(store->displayName(), busy.join(u", "_s))
                                         .toStdString());
        if (store->tableNames().isEmpty())
            throw std::runtime_error(u"В хранилище %1 нет таблиц программы: сначала создайте их командой "
                                     u"«vypusknik-store create»"_s.arg(store->displayName())
                                         .toStdString());

        StoreSink sink(*store);
        import.run(sink, progress, stop);
        store->close();
        // report() gives a reference into the local import; returning by value copies it before
        // that object is gone.
        return import.report();
    } catch (const ImportStopped &e) {
        if (created)
            removeNewStoreFile(target);
        // ImportStopped and AccessError both derive from std::runtime_error, so their handlers
        // must stay above the one for std::exception.
        throw ImportFailure(QString::fromUtf8(e.what()), true);
    } catch (const AccessError &e) {
        if (created)
            removeNewStoreFile(target);
        throw ImportFailure(e.message());
    } catch (const db::DbError &e) {
        if (created)
            removeNewStoreFile(target);
        throw ImportFailure(u"%1: %2"_s.arg(shown, e.message()));
    } catch (const std::exception &e) {
        if (created)
            removeNewStoreFile(target);
        // The messages thrown above were built with toStdString(), which gives UTF-8, hence
        // fromUtf8 here.
        throw ImportFailure(QString::fromUtf8(e.what()));
    }
}

} // namespace accessdb
