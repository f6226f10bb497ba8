#include "launcher/access_move.h"

#include "launcher/import_progress_window.h"
#include "launcher/import_report_window.h"
#include "prompts/error_reporter.h"
#include "store_making/store_maker.h"
#include "store_making/store_tables.h"
#include "store_making/unit_of_work.h"
#include "db/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace launcher {

namespace {

QStringList tablesOf(const accessdb::Plan &plan)
{
    QStringList names;
    for (const accessdb::PlanTable &table : plan.tables)
        names.append(table.name);
    return names;
}

} // namespace

AccessImportSetup programImportSetup()
{
    return {accessdb::graduatePlan(), [](const QString &path) { store::createEmpty(path); }};
}

accessdb::ImportReport runImport(const QString &source, const QString &target, const AccessImportSetup &setup,
                                 bool &stopped)
{
    ImportProgressWindow window(source, tablesOf(setup.plan));
    std::atomic<bool> stop = false;
    std::optional<accessdb::ImportReport> report;
    std::optional<accessdb::ImportFailure> failure;

    // The import reads and writes on a thread of its own; the window's
    // thread only shows its progress, so the window is painted all along.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            // "Прервать" is looked at before every row, so a slow import
            // stops at once, not at the next progress report.
            report = accessdb::importInto(
                source, target, setup.plan, setup.makeStore,
                [&](const QString &table, qint64 done, qint64 total) {
                    QMetaObject::invokeMethod(
                        &window, [&window, table, done, total] { window.showProgress(table, done, total); },
                        Qt::QueuedConnection);
                },
                [&stop] { return stop.load(); });
        } catch (const accessdb::ImportFailure &e) {
            failure.emplace(e);
        } catch (const std::exception &e) {
            failure.emplace(QString::fromUtf8(e.what()));
        }
    }));
    QObject::connect(worker.get(), &QThread::finished, &window, &QDialog::accept);
    QObject::connect(&window, &QDialog::rejected, &window, [&stop] { stop = true; });
    worker->start();
    if (errorReporter().runDialog(window) != QDialog::Accepted)
        stop = true;
    if (!worker->isFinished()) {
        QEventLoop wait;
        QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
        if (!worker->isFinished())
            wait.exec();
    }
    worker->wait();
    // Progress still queued for the window goes nowhere once it is gone.
    QCoreApplication::removePostedEvents(&window);

    stopped = !report && failure && failure->stopped();
    if (report)
        return *report;
    throw accessdb::ImportFailure(failure ? *failure : accessdb::ImportFailure(u"the import ended without a result"_s));
}

namespace {

QString chooseAccessFile()
{
    return errorReporter().chooseFileToOpen(u"Перенести данные из Access"_s, QDir::homePath(),
                                            u"База данных Access (*.mdb *.MDB);;Все файлы (*)"_s);
}

// The import of source into target and its report; undo runs after a
// failure, a stop, or when the report window is closed by its frame (which
// is going back, not starting the program), before the box says why.
MoveResult importAndReport(const QString &source, const QString &target, const QString &reportFolder,
                           const AccessImportSetup &setup, const QString &left, const std::function<void()> &undo)
{
    bool stopped = false;
    QString message;
    try {
        const accessdb::ImportReport report = runImport(source, target, setup, stopped);
        ImportReportWindow window(report, reportFolder);
        if (errorReporter().runDialog(window) == QDialog::Accepted)
            return MoveResult::Moved;
        stopped = true;
    } catch (const accessdb::ImportFailure &e) {
        message = e.message();
    }
    if (undo) {
        try {
            undo();
        } catch (const std::exception &undoFailure) {
            message += (message.isEmpty() ? QString() : u"\n\n"_s) + QString::fromUtf8(undoFailure.what());
            stopped = false;
        }
    }
    if (stopped)
        return MoveResult::Back;
    errorReporter().reportError(u"Не удалось перенести данные из «%1». %2\n\n%3"_s.arg(
        QDir::toNativeSeparators(source), left, message));
    return MoveResult::Failed;
}

// Takes the program's tables out of a database again (they were made for
// an import that failed).
void dropProgramTables(const QString &connection)
{
    const std::unique_ptr<db::Store> store = db::makeStore(connection);
    store->open();
    store::UnitOfWork work(*store, u"drop_tables"_s);
    for (auto table = store::kStoreTables.rbegin(); table != store::kStoreTables.rend(); ++table)
        store->exec(u"DROP TABLE IF EXISTS %1 CASCADE"_s.arg(store::quotedName(QString::fromUtf16(table->name))));
    work.commit();
    store->close();
}

} // namespace

MoveResult moveFromAccess(const QString &folder, const QString &target, const AccessImportSetup &setup)
{
    const QString source = chooseAccessFile();
    if (source.isEmpty())
        return MoveResult::Back;
    // A store made by the import goes again when the user goes back from
    // its report (after a failure the import has removed it itself).
    const bool existed = QFileInfo::exists(target);
    return importAndReport(source, target, folder, setup, u"Папка осталась как была."_s, [target, existed] {
        if (!existed)
            accessdb::removeNewStoreFile(target);
    });
}

MoveResult moveFromAccessToServer(const QString &connection, const AccessImportSetup &setup)
{
    const QString source = chooseAccessFile();
    if (source.isEmpty())
        return MoveResult::Back;
    try {
        store::createEmpty(connection);
    } catch (const std::exception &e) {
        errorReporter().reportError(u"Не удалось создать таблицы на сервере: %1"_s.arg(QString::fromUtf8(e.what())));
        return MoveResult::Failed;
    }
    return importAndReport(source, connection, QDir::homePath(), setup,
                           u"База данных на сервере осталась как была."_s,
                           [connection] { dropProgramTables(connection); });
}

} // namespace launcher
