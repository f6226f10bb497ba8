#include "import_command.h"

#include "import/access_file.h"
#include "import/access_import.h"
#include "import/import_plan.h"
#include "import/import_report.h"
#include "import/import_store.h"
#include "store_making/store_maker.h"
#include "db/errors.h"
#include "db/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

int fail(const QString &message)
{
    std::fprintf(stderr, "vypusknik-store import: %s\n", qPrintable(message));
    return kFailed;
}

int badArguments(const QString &message)
{
    std::fprintf(stderr, "vypusknik-store import: %s\n%s", qPrintable(message), importUsage());
    return kBadArguments;
}

// Removes a store file this run created, with SQLite's companion files.
void removeNewFile(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// "Orders: 1200 / 5000" on one line that keeps being rewritten, when the
// error stream is a terminal.
class ProgressLine {
public:
    ProgressLine() : m_terminal(isatty(fileno(stderr)) != 0) {}
    ~ProgressLine() { finish(); }
    void show(const QString &table, qint64 done, qint64 total)
    {
        if (!m_terminal)
            return;
        std::fprintf(stderr, "\r\033[K%s: %lld / %lld rows", qPrintable(table), static_cast<long long>(done),
                     static_cast<long long>(total));
        std::fflush(stderr);
        m_shown = true;
    }
    void finish()
    {
        if (m_shown)
            std::fputs("\r\033[K", stderr);
        m_shown = false;
    }

private:
    bool m_terminal;
    bool m_shown = false;
};

} // namespace

const char *importUsage()
{
    return "  vypusknik-store import BD.mdb TARGET [--report FILE]\n"
           "                                               bring an Access database over into a new\n"
           "                                               store TARGET (a new file, or an empty one);\n"
           "                                               --report also writes the report as CSV\n";
}

int runImportCommand(const QStringList &args)
{
    QStringList positional;
    QString reportPath;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--report")) {
            if (i + 1 >= args.size())
                return badArguments(u"--report needs a file"_s);
            reportPath = args[++i];
        } else if (args[i].startsWith(QLatin1Char('-'))) {
            return badArguments(u"unknown option \"%1\""_s.arg(args[i]));
        } else {
            positional.append(args[i]);
        }
    }
    if (positional.size() != 2)
        return badArguments(positional.size() < 2 ? u"give the Access file and the new store"_s
                                                  : u"too many arguments"_s);
    const QString source = positional[0];
    const QString target = positional[1];
    const bool server = db::isServerLocator(target);
    if (!reportPath.isEmpty()) {
        const QFileInfo folder(QFileInfo(reportPath).absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            return fail(u"%1: the report cannot be written there"_s.arg(reportPath));
    }
    if (!server && QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return fail(u"%1: the Access file cannot be its own target"_s.arg(target));

    const accessdb::Plan plan = accessdb::graduatePlan();
    bool created = false;
    try {
        // Read the file first: a file that is not the graduates database
        // leaves no store behind.
        const accessdb::File file(source);
        accessdb::Import import(file, plan);
        import.report().target = target;

        if (!server && !QFileInfo::exists(target)) {
            store::createEmpty(target);
            created = true;
        }
        std::unique_ptr<db::Store> store = db::makeStore(target);
        store->open();
        const QStringList busy = accessdb::tablesWithRows(*store, plan);
        if (!busy.isEmpty())
            throw std::runtime_error(u"%1 is not empty (%2): an import goes into a new store only"_s
                                         .arg(store->displayName(), busy.join(u", "_s))
                                         .toStdString());
        if (store->tableNames().isEmpty())
            throw std::runtime_error(u"%1 has none of the program's tables: make it with "
                                                    u"\"vypusknik-store create\" first"_s
                                         .arg(store->displayName()).toStdString());

        ProgressLine progress;
        accessdb::StoreSink sink(*store);
        import.run(sink, [&](const QString &table, qint64 done, qint64 total) { progress.show(table, done, total); });
        progress.finish();
        store->close();

        const accessdb::ImportReport &report = import.report();
        std::fputs(qPrintable(accessdb::reportText(report)), stdout);
        std::printf("Imported %lld rows from %lld; skipped %lld.\n", static_cast<long long>(report.rowsStored()),
                    static_cast<long long>(report.rowsRead()), static_cast<long long>(report.rowsSkipped()));
        if (!reportPath.isEmpty()) {
            try {
                accessdb::writeReportCsv(report, reportPath);
            } catch (const std::exception &e) {
                return fail(u"the import is stored, but the report is not: %1"_s.arg(QString::fromUtf8(e.what())));
            }
        }
        return 0;
    } catch (const accessdb::AccessError &e) {
        if (created)
            removeNewFile(target);
        return fail(e.message());
    } catch (const db::DbError &e) {
        if (created)
            removeNewFile(target);
        return fail(u"%1: %2"_s.arg(target, e.message()));
    } catch (const std::exception &e) {
        if (created)
            removeNewFile(target);
        return fail(QString::fromUtf8(e.what()));
    }
}
