// vypusknik-store copy: copies every row of one store into a new one.
//
//   vypusknik-store copy SOURCE TARGET
//
// SOURCE and TARGET are files or PostgreSQL connection strings: a desk's
// BD.sqlite moves to a server, a server's data to a file, a file to another.
// A new file is made with the schema first; a database must be empty or hold
// the program's tables without rows. Everything happens in one transaction:
// a failure leaves the target as it was (a new file is removed). The rows of
// each table are printed and checked against the source.

#include "store_command.h"

#include "store_making/store_maker.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace tool {
namespace {

int runCopy(const QStringList &args)
{
    for (const QString &arg : args) {
        if (arg.startsWith(u'-'))
            return badArguments(u"неизвестный параметр «%1»"_s.arg(arg));
    }
    if (args.size() < 2)
        return badArguments(args.isEmpty() ? u"не указано, что копировать"_s : u"не указано, куда копировать"_s);
    if (args.size() > 2)
        return badArguments(u"лишние аргументы"_s);

    qint64 total = 0;
    try {
        store::copyInto(args[0], args[1], [&total](const store::TableCount &copied) {
            std::printf("%s %10lld\n", qPrintable(copied.table.leftJustified(20)), static_cast<long long>(copied.rows));
            total += copied.rows;
        });
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()));
    }
    std::printf("Скопировано строк: %lld, из %s в %s; число строк каждой таблицы сходится с источником.\n",
                static_cast<long long>(total), qPrintable(shownStore(args[0])), qPrintable(shownStore(args[1])));
    return kDone;
}

const char *copyUsage()
{
    return "  vypusknik-store copy SOURCE TARGET             скопировать все строки хранилища в новое\n";
}

} // namespace

extern const Command kCopyCommand = {"copy", copyUsage, runCopy};

} // namespace tool
