#include "launcher/access_move.h"

#include "launcher/import_progress_window.h"
#include "launcher/import_report_window.h"
#include "prompts/error_reporter.h"
#include "store_making/store_maker.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace launcher {

namespace {

// Thrown out of the import's progress report when the user stops it: the
// import then undoes what it did, like after any failure.
class Stopped : public std::runtime_error {
public:
    Stopped() : std::runtime_error("the import was stopped") {}
};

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
            report = accessdb::importInto(source, target, setup.plan, setup.makeStore,
                                          [&](const QString &table, qint64 done, qint64 total) {
                                              if (stop)
                                                  throw Stopped();
                                              QMetaObject::invokeMethod(
                                                  &window, [&window, table, done, total] {
                                                      window.showProgress(table, done, total);
                                                  },
                                                  Qt::QueuedConnection);
                                          });
        } catch (const accessdb::ImportFailure &e) {
            failure.emplace(e.message());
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

    stopped = stop && !report;
    if (report)
        return *report;
    throw accessdb::ImportFailure(failure ? failure->message() : u"the import ended without a result"_s);
}

MoveResult moveFromAccess(const QString &folder, const QString &target, const AccessImportSetup &setup)
{
    const QString source = errorReporter().chooseFileToOpen(u"Перенести данные из Access"_s, QDir::homePath(),
                                                            u"База данных Access (*.mdb *.MDB);;Все файлы (*)"_s);
    if (source.isEmpty())
        return MoveResult::Back;
    bool stopped = false;
    try {
        const accessdb::ImportReport report = runImport(source, target, setup, stopped);
        ImportReportWindow window(report, folder);
        errorReporter().runDialog(window);
        return MoveResult::Moved;
    } catch (const accessdb::ImportFailure &e) {
        if (stopped)
            return MoveResult::Back;
        errorReporter().reportError(u"Не удалось перенести данные из «%1». Папка осталась как была.\n\n%2"_s.arg(
            QDir::toNativeSeparators(source), e.message()));
        return MoveResult::Failed;
    }
}

} // namespace launcher
