/*
 * Leads the user from a server form to a written connection file. joinServer loops over the form,
 * a check of the settings and a trial connection, then decides by how many of the program's tables
 * were found: none leads to offerTables, a part of them back to the form, the full set on to
 * writeConnectionFile. The typed settings and the last problem live outside the loop, so the form
 * reopens with both. Work on the server goes through connectWhileWaiting, whose false result means
 * the user gave up. The file is written last, so earlier failures do not touch it.
 */
#include "launcher/server_join.h"

#include "launcher/connect_wait.h"

#include "prompts/error_reporter.h"
#include "prompts/server_dialog.h"
#include "prompts/server_settings.h"
#include "store_making/store_maker.h"
#include "store_making/store_tables.h"
#include "db/store.h"

#include <QDir>
#include <QSaveFile>

#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace launcher {

namespace {

const QString kCaption = u"Выпускник колледжа"_s;

// What the database holds of the program's tables.
struct Contents {
    QString name;   // the database as messages show it
    QStringList programTables;
};

// Opens the store just long enough to list its tables and keeps the names that also stand in
// kStoreTables, so unrelated tables in the database do not count. Nothing is caught here;
// joinServer turns an exception into a message.
Contents contentsOf(const QString &connection)
{
    const std::unique_ptr<db::Store> store = db::makeStore(connection);
    Contents contents;
    contents.name = store->displayName();
    store->open();
    const QStringList present = store->tableNames();
    for (const store::StoreTable &table : store::kStoreTables) {
        if (present.contains(QString::fromUtf16(table.name)))
            contents.programTables.append(QString::fromUtf16(table.name));
    }
    store->close();
    return contents;
}

QString cause(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Both NotWanted and Failed bring the form back, but only Failed puts a problem text on it.
enum class Made { Yes, NotWanted, Failed };

// Offers to make the program's tables in an empty database.
Made offerTables(const QString &connection, const QString &shownName, const AccessImportSetup &import)
{
    // The answer is a position in the list of buttons: 0 for empty tables, 1 for demo data, 2 for
    // Access. Any other value counts as not wanted.
    const int answer = errorReporter().choose(
        kCaption,
        u"База данных %1 пуста: в ней нет таблиц программы.\n\nСоздать таблицы на сервере?"_s.arg(shownName),
        {u"Создать пустые таблицы"_s, u"Создать таблицы с демонстрационными данными"_s,
         u"Перенести данные из Access…"_s, u"Отмена"_s});
    if (answer == 2) {
        // Each result of the move becomes one value of Made, so the creation of tables below is
        // not reached for answer 2.
        switch (moveFromAccessToServer(connection, import)) {
        case MoveResult::Moved:
            return Made::Yes;
        case MoveResult::Back:
            return Made::NotWanted;
        case MoveResult::Failed:
            return Made::Failed;
        }
    }
    if (answer != 0 && answer != 1)
        return Made::NotWanted;
    try {
        // Made on a thread of its own behind the wait, which the user may
        // give up (the form comes back; the server finishes or rolls back
        // the tables by itself).
        const bool demo = answer == 1;
        const auto [server, database] = db::serverAndDatabase(connection);
        // The work takes copies of connection and demo, because after the user gives up it may
        // still be running when this function has returned.
        if (!connectWhileWaiting(
                server, database,
                [connection, demo] {
                    if (demo)
                        store::createDemo(connection);
                    else
                        store::createEmpty(connection);
                },
                u"Создание таблиц на сервере…"_s))
            return Made::NotWanted;
    } catch (const std::exception &e) {
        errorReporter().reportError(u"Не удалось создать таблицы на сервере: %1"_s.arg(cause(e)));
        return Made::Failed;
    }
    return Made::Yes;
}

} // namespace

bool writeConnectionFile(const QString &connectionFile, const QString &connection)
{
    QSaveFile file(connectionFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(connection.toUtf8() + '\n');
        // commit also fails when an earlier write did, so the result of write needs no check of
        // its own. Until it succeeds, an existing file keeps its old contents.
        if (file.commit())
            return true;
    }
    errorReporter().reportError(u"Не удалось записать файл «%1»: %2"_s.arg(QDir::toNativeSeparators(connectionFile),
                                                                            file.errorString()));
    return false;
}

JoinResult joinServer(const QString &connectionFile, const AccessImportSetup &import, QString *joined)
{
    ServerSettings typed;
    QString problem;
    for (;;) {
        ServerDialog form(typed, problem);
        if (errorReporter().runDialog(form) != QDialog::Accepted)
            return JoinResult::Back;
        typed = form.settings();
        // An empty text means the settings can be used. Otherwise the form reopens without a
        // connection being tried.
        problem = settingsProblem(typed);
        if (!problem.isEmpty()) {
            errorReporter().reportError(problem);
            continue;
        }
        const QString connection = connectionString(typed);
        Contents contents;
        try {
            // Tried on a thread of its own while the wait shows; given up,
            // the form comes back as it was.
            auto found = std::make_shared<Contents>();
            const auto [server, database] = db::serverAndDatabase(connection);
            // found is owned jointly with the work, so an attempt that runs on after being given
            // up writes into memory that still exists. It is read only after a true result.
            if (!connectWhileWaiting(server, database, [connection, found] { *found = contentsOf(connection); })) {
                // Giving up is no failure, so the form returns without the problem of an earlier
                // round.
                problem.clear();
                continue;
            }
            contents = *found;
        } catch (const std::exception &e) {
            problem = u"Не удалось подключиться к серверу: %1"_s.arg(cause(e));
            errorReporter().reportError(problem);
            continue;
        }
        const qsizetype all = qsizetype(store::kStoreTables.size());
        // Only a database with none of the program's tables is offered new ones. A partial set is
        // neither completed nor used: if the program had 12 tables and 5 were found, the message
        // would say 5 of 12.
        if (contents.programTables.isEmpty()) {
            const Made made = offerTables(connection, contents.name, import);
            if (made != Made::Yes) {
                problem = made == Made::Failed ? u"Таблицы на сервере не созданы."_s : QString();
                continue;
            }
        } else if (contents.programTables.size() != all) {
            problem = u"В базе данных %1 есть только часть таблиц программы (%2 из %3). Укажите другую базу "
                      u"или попросите администратора сервера её исправить."_s
                          .arg(contents.name)
                          .arg(contents.programTables.size())
                          .arg(all);
            errorReporter().reportError(problem);
            continue;
        }
        // The user has already been told of a failed write, so this leaves the loop with Back and
        // joined stays unset.
        if (!writeConnectionFile(connectionFile, connection))
            return JoinResult::Back;
        if (joined)
            *joined = connection;
        return JoinResult::Joined;
    }
}

} // namespace launcher
