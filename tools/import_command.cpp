/*
 * Parses the import arguments, has accessdb::importInto carry the Access tables into the target,
 * and reports the outcome as text, an optional CSV file and an exit code. Arguments and the
 * report's folder are checked before the import starts, so a mistake there costs no copying. While
 * rows move, importInto calls back into a ProgressLine, which keeps one line of stderr up to date.
 * That line has to be erased before anything else is printed.
 */
#include "import_command.h"

#include "import/import_into.h"
#include "import/import_plan.h"
#include "import/import_report.h"
#include "store_making/store_maker.h"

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

// "Orders: 1200 / 5000" on one line that keeps being rewritten, when the
// error stream is a terminal.
class ProgressLine {
public:
    // Decided once: with stderr sent to a file or pipe, show() does nothing and no escape codes
    // end up there.
    ProgressLine() : m_terminal(isatty(fileno(stderr)) != 0) {}
    ~ProgressLine() { finish(); }
    void show(const QString &table, qint64 done, qint64 total)
    {
        if (!m_terminal)
            return;
        // Return to column one and erase to the end of the line, so a shorter text leaves no tail
        // of a longer one.
        std::fprintf(stderr, "\r\033[K%s: строк %lld из %lld", qPrintable(table), static_cast<long long>(done),
                     static_cast<long long>(total));
        std::fflush(stderr);
        m_shown = true;
    }
    void finish()
    {
        // Calling this again is harmless: m_shown is cleared, so the destructor after an explicit
        // finish() writes nothing.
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
           "                                                 перенести базу данных Access в новое\n"
           "                                                 хранилище TARGET (новый файл или пустое\n"
           "                                                 хранилище); --report записывает ещё и\n"
           "                                                 отчёт в CSV\n";
}

int runImportCommand(const QStringList &args)
{
    QStringList positional;
    QString reportPath;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--report")) {
            if (i + 1 >= args.size())
                return badArguments(u"после --report нужно имя файла"_s);
            // Takes the next argument whatever it looks like, even with a leading dash; if
            // --report is repeated, the last one wins.
            reportPath = args[++i];
        } else if (args[i].startsWith(QLatin1Char('-'))) {
            return badArguments(u"неизвестный параметр «%1»"_s.arg(args[i]));
        } else {
            positional.append(args[i]);
        }
    }
    if (positional.size() != 2)
        return badArguments(positional.size() < 2 ? u"укажите файл Access и новое хранилище"_s
                                                  : u"лишние аргументы"_s);
    const QString source = positional[0];
    const QString target = positional[1];
    if (!reportPath.isEmpty()) {
        // For "out/report.csv" this tests "out"; for a bare "report.csv", the current folder.
        const QFileInfo folder(QFileInfo(reportPath).absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            return fail(u"%1: в эту папку отчёт записать нельзя"_s.arg(reportPath));
    }

    try {
        // Lives inside the try block, so an ImportFailure destroys it, erasing the line, before
        // the handler prints its message.
        ProgressLine progress;
        const accessdb::ImportReport report = accessdb::importInto(
            source, target, accessdb::graduatePlan(), [](const QString &path) { store::createEmpty(path); },
            [&](const QString &table, qint64 done, qint64 total) { progress.show(table, done, total); });
        progress.finish();

        std::fputs(qPrintable(accessdb::reportText(report)), stdout);
        std::printf("Перенесено строк: %lld из %lld; пропущено: %lld.\n", static_cast<long long>(report.rowsStored()),
                    static_cast<long long>(report.rowsRead()), static_cast<long long>(report.rowsSkipped()));
        if (!reportPath.isEmpty()) {
            // importInto has already returned here, so a report that fails gets its own message,
            // though the exit code is still kFailed.
            try {
                accessdb::writeReportCsv(report, reportPath);
            } catch (const std::exception &e) {
                return fail(u"перенос сохранён, а отчёт — нет: %1"_s.arg(QString::fromUtf8(e.what())));
            }
        }
        return 0;
    } catch (const accessdb::ImportFailure &e) {
        return fail(e.message());
    }
}
